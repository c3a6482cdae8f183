/*
 * Checks the picture download helpers against a cpp-httplib server that ServerRunner runs on a
 * loopback port. A single download gives the body bytes on success and an empty string on any
 * failure: bad status, bad or non-HTTP URL, or a body over max_bytes. A redirect is followed and
 * no cookie is sent. The batch form returns results in input order, and with a stop token already
 * stopped it still reports every index with empty bytes.
 */
#include "web/picture_get.h"

#include <gtest/gtest.h>

#include "http_test_support.h"

namespace qinghe {
namespace {

using test::ServerRunner;

// The pattern depends on n, so each picture is a distinct 10 KiB block, and a result put at the
// wrong index fails the comparison.
std::string PictureBytes(int n) {
  std::string bytes(10 * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + n) & 0xff);
  return bytes;
}

class PictureGetTest : public ::testing::Test {
 protected:
  PictureGetTest() {
    // The route captures the number for PictureBytes. cookie_seen_ is atomic because handlers run
    // on the server's worker threads.
    server_.Get(R"(/pic/(\d+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.has_header("Cookie")) cookie_seen_ = true;
      res.set_content(PictureBytes(std::stoi(req.matches[1])), "image/jpeg");
    });
    server_.Get("/missing.jpg", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not found", "text/html");
    });
    server_.Get("/moved.jpg", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/pic/7.jpg");
    });
    // Routes are registered before the runner starts the server. runner_ is declared after
    // server_, so it is destroyed first and stops the server before the server object goes away.
    runner_ = std::make_unique<ServerRunner<httplib::Server>>(server_);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(runner_->port()) + path;
  }

  httplib::Server server_;
  std::unique_ptr<ServerRunner<httplib::Server>> runner_;
  std::atomic<bool> cookie_seen_{false};
};

TEST_F(PictureGetTest, BytesOrNothing) {
  EXPECT_EQ(PictureGet(Url("/pic/3.jpg")), PictureBytes(3));
  EXPECT_EQ(PictureGet(Url("/moved.jpg")), PictureBytes(7));
  EXPECT_EQ(PictureGet(Url("/missing.jpg")), "");
  // An empty URL, a scheme-relative URL and a file URL all give an empty string without a request.
  EXPECT_EQ(PictureGet(""), "");
  EXPECT_EQ(PictureGet("//img.example/x.jpg"), "");
  EXPECT_EQ(PictureGet("file:///etc/hostname"), "");
  PictureGetOptions small;
  // 1000 is below the 10240-byte picture, so the size limit alone causes the empty result.
  small.max_bytes = 1000;
  EXPECT_EQ(PictureGet(Url("/pic/3.jpg"), small), "");
  EXPECT_FALSE(cookie_seen_);
}

TEST_F(PictureGetTest, ManyAtOnceKeepTheirPlaces) {
  std::vector<std::string> urls;
  // Sixty URLs, two of which are replaced below by failing ones, check that the other results keep
  // their indexes.
  for (int i = 0; i < 60; ++i) urls.push_back(Url("/pic/" + std::to_string(i) + ".jpg"));
  urls[10] = Url("/missing.jpg");
  urls[20] = "not a url";
  const auto pictures = PictureGetMany(urls);
  ASSERT_EQ(pictures.size(), urls.size());
  for (int i = 0; i < 60; ++i) {
    if (i == 10 || i == 20) {
      EXPECT_EQ(pictures[i], "") << i;
    } else {
      EXPECT_EQ(pictures[i], PictureBytes(i)) << i;
    }
  }
}

TEST_F(PictureGetTest, AStoppedBatchEndsEveryPicture) {
  std::vector<std::string> urls(30, Url("/pic/1.jpg"));
  std::stop_source stop;
  // The stop is requested before the batch starts, so no picture can complete.
  stop.request_stop();
  PictureGetOptions options;
  options.stop = stop.get_token();
  std::size_t calls = 0;
  PictureGetMany(
      urls,
      [&](std::size_t, std::string&& bytes) {
        ++calls;
        EXPECT_EQ(bytes, "");
      },
      options);
  // The callback still runs once for each of the 30 URLs, each time with empty bytes.
  EXPECT_EQ(calls, urls.size());
}

}  // namespace
}  // namespace qinghe
