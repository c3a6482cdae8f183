// Pictures, the login pages, the item page and the notice pages.
#include <gtest/gtest.h>
#include <zlib.h>

#include "base/encoding.h"
#include "sim_test_util.h"

namespace qinghe::sim_test {
namespace {

// Fixture with seed 9 and a `--notice` text for the first notice page.
class PagesTest : public testing::MarketSimSuite<PagesTest> {
 public:
  static std::vector<std::string> SimArgs() {
    return {"--seed", "9", "--notice", "公告 bb=1.0///tzdz=http://127.0.0.1:1/new///"};
  }
};

// Reads four bytes starting at `at` as a big-endian unsigned number, for example 00 00 00 0D gives
// 13. It does no bounds check, so callers must keep `at + 4` within the string.
uint32_t BigEndian(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Checks a PNG's chunk CRCs and returns its width and height and the size of its inflated
// image data.
struct PngInfo {
  bool valid = false;
  uint32_t width = 0, height = 0;
  size_t raw_size = 0;
};
// Returns `valid` false when the signature is wrong, a chunk runs past the end, a CRC differs, or
// the image data fails to inflate.
PngInfo InspectPng(const std::string& png) {
  PngInfo info;
  if (!png.starts_with("\x89PNG\r\n\x1a\n")) return info;
  std::string idat;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 bytes
  // plus its length.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = BigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) return info;
    // The CRC covers the type and the data but not the length field.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
    if (crc != BigEndian(png, at + 8 + length)) return info;
    if (type == "IHDR") {
      // IHDR data starts with the width, followed by the height.
      info.width = BigEndian(png, at + 8);
      info.height = BigEndian(png, at + 12);
    }
    // Image data may be split over several IDAT chunks. They are joined before inflating.
    if (type == "IDAT") idat += png.substr(at + 8, length);
    at += 12 + length;
  }
  // The output buffer is 64 KiB. Larger data makes zlib's uncompress return Z_BUF_ERROR, which
  // counts as invalid.
  std::string raw(1 << 16, '\0');
  uLongf raw_size = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size,
                 reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK) {
    return info;
  }
  info.raw_size = raw_size;
  info.valid = true;
  return info;
}

TEST_F(PagesTest, PicturesAreJpegOrPngByName) {
  auto client = Client(sim_->port());
  struct Case {
    const char* path;
    const char* type;  // "jpeg", "png" or "" for 404
  };
  // For thumbnails the type comes from the final suffix, and an unknown suffix is answered with
  // 404.
  const Case cases[] = {
      {"/pic/item/600000000001.jpg", "jpeg"},
      {"/pic/item/600000000001.jpg_50x50.jpg", "jpeg"},
      {"/pic/item/600000000002.png_50x50.jpg", "jpeg"},  // thumbnails are always JPEG
      {"/pic/shop/3.png", "png"},
      {"/pic/shop/3.gif", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto res = client.Get(c.path);
    ASSERT_TRUE(res);
    const std::string type = c.type;
    if (type.empty()) {
      EXPECT_EQ(res->status, 404);
      continue;
    }
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/" + type);
    if (type == "jpeg") {
      // A JPEG body must start with the start-of-image marker and end with the end-of-image
      // marker.
      EXPECT_TRUE(res->body.starts_with("\xff\xd8\xff"));
      EXPECT_TRUE(res->body.ends_with("\xff\xd9"));
    } else {
      const PngInfo png = InspectPng(res->body);
      EXPECT_TRUE(png.valid);
      EXPECT_EQ(png.width, 50u);
      EXPECT_EQ(png.height, 50u);
      // Each row has one filter byte plus 3 bytes per pixel, so 50 × (1 + 150) = 7550 bytes.
      EXPECT_EQ(png.raw_size, 50u * (1 + 50 * 3));
    }
  }
  // The same address always gives the same picture.
  EXPECT_EQ(client.Get("/pic/shop/3.png")->body, client.Get("/pic/shop/3.png")->body);
}

TEST_F(PagesTest, LoginFormSetsSessionCookiesAndRedirectsToTheAccountPages) {
  auto client = Client(sim_->port());
  const auto form = client.Get("/login.htm");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("<form"), std::string::npos);
  EXPECT_NE(form->body.find("name=\"TPL_username\""), std::string::npos);
  EXPECT_NE(form->body.find("name=\"TPL_password\""), std::string::npos);

  // An empty password: the form again, no cookies.
  const auto refused = client.Post(
      "/login.htm", "TPL_username=buyer&TPL_password=", "application/x-www-form-urlencoded");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 200);
  EXPECT_TRUE(SetCookies(*refused).empty());

  // The username is percent-encoded, as a browser form would send it.
  const auto login = client.Post("/login.htm", "TPL_username=%E4%B9%B0%E5%AE%B6&TPL_password=x",
                                 "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 302);
  EXPECT_EQ(login->get_header_value("Location"), sim_->BaseUrl() + "/mytaobao/index.html");
  std::string cookie;
  int http_only = 0;
  for (const std::string& line : SetCookies(*login)) {
    // Only the name=value part before the first ";" goes into the Cookie header built for the next
    // requests.
    const std::string pair = line.substr(0, line.find(';'));
    cookie += (cookie.empty() ? "" : "; ") + pair;
    if (line.find("; HttpOnly") != std::string::npos) {
      ++http_only;
      EXPECT_TRUE(pair.starts_with("cookie2=") || pair.starts_with("unb=") ||
                  pair.starts_with("sgcookie="))
          << line;
    }
  }
  // Exactly three cookies are HttpOnly, and each of them is cookie2, unb or sgcookie.
  EXPECT_EQ(http_only, 3);
  // `_tb_token_` must be set as well, whether HttpOnly or not.
  EXPECT_NE(cookie.find("_tb_token_="), std::string::npos);

  // Logged in: index -> /mlapp/mytaobao.html, which shows the nick; logged out: back to login.
  const httplib::Headers with_cookie{{"Cookie", cookie}};
  const auto index = client.Get("/mytaobao/index.html", with_cookie);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 302);
  EXPECT_EQ(index->get_header_value("Location"), sim_->BaseUrl() + "/mlapp/mytaobao.html");
  const auto account = client.Get("/mlapp/mytaobao.html", with_cookie);
  ASSERT_TRUE(account);
  EXPECT_NE(account->body.find("买家"), std::string::npos);
  const auto anonymous = client.Get("/mytaobao/index.html");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->get_header_value("Location"), sim_->BaseUrl() + "/login.htm");
}

TEST_F(PagesTest, ItemPageShowsTheItemEscaped) {
  auto client = Client(sim_->port());
  const auto dataset = sim_->Dataset();
  const auto& item = dataset["shops"][0]["items"][0];
  const auto page = client.Get("/item.htm?id=" + item["itemId"].get<std::string>());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find(item["title"].get<std::string>()), std::string::npos);
  // The id is a percent-encoded script tag. It must get a 404, and the raw tag must not be echoed
  // in the body.
  const auto odd = client.Get("/item.htm?id=%3Cscript%3E");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->status, 404);
  EXPECT_EQ(odd->body.find("<script>"), std::string::npos);
}

TEST_F(PagesTest, NoticePagesComeFromFlagsAndTheControlEndpointInGbk) {
  auto client = Client(sim_->port());
  const auto first = client.Get("/ruanjian/sxjk.html");
  ASSERT_TRUE(first);
  // The body is the GBK encoding of the `--notice` text, not its UTF-8 bytes.
  EXPECT_EQ(first->body, Utf8ToGbk("公告 bb=1.0///tzdz=http://127.0.0.1:1/new///"));
  // The second page keeps its default, which names no matching version.
  const auto second = client.Get("/ruanjian/sxjk1.html");
  ASSERT_TRUE(second);
  EXPECT_NE(second->body.find("bb="), std::string::npos);
  EXPECT_EQ(second->body.find("bb=1.0///"), std::string::npos);

  // Page index 1 is the sxjk1 page. The new text is plain ASCII, so its GBK bytes equal the string
  // as written.
  ASSERT_TRUE(sim_->Control().SetNotice(1, "bb=1.0///tzdz=///"));
  EXPECT_EQ(client.Get("/ruanjian/sxjk1.html")->body, "bb=1.0///tzdz=///");
}

}  // namespace
}  // namespace qinghe::sim_test
