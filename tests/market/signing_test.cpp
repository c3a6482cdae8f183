/*
 * Tests the pieces of a signed marketplace call. CurrentTimestamp must read the real clock, and
 * MtopSign must digest token, time, app key and data. MtopUrl must lay out its query in a fixed
 * order with percent-encoded data, for both the list and the details call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "market/mtop_call.h"
#include "market/mtop_sign.h"

namespace qinghe {
namespace {

// An empty text is not all digits.
bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST(CurrentTimestamp, IsRealUnixMillisecondsAndTenDigitFlagKeepsSeconds) {
  using namespace std::chrono;
  // The timestamp must fall between two clock reads taken around the calls, in milliseconds and in
  // seconds.
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::string t = CurrentTimestamp();
  const std::string s = CurrentTimestamp(true);
  const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();

  ASSERT_EQ(t.size(), 13u);
  ASSERT_TRUE(AllDigits(t));
  const long long ms = std::stoll(t);
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, after);

  ASSERT_EQ(s.size(), 10u);
  ASSERT_TRUE(AllDigits(s));
  // Seconds are compared with the bounds divided by 1000, which truncates: for example,
  // 1557206400042 ms becomes 1557206400 s.
  EXPECT_GE(std::stoll(s), before / 1000);
  EXPECT_LE(std::stoll(s), after / 1000);
}

TEST(MtopSign, DigestsTokenTimeKeyAndDataJoinedByAmpersands) {
  // Reference digests computed independently over the exact bytes
  // token&t&30691825&data (no terminator, no URL encoding).
  EXPECT_EQ(MtopSign("0123456789abcdef0123456789abcdef", R"({"itemNumId":"123"})", "1557206400042",
                     "30691825"),
            "17e0967a0666e112ee8c1b263273955a");
  // An empty token is signed as it is: the signed text starts with "&".
  EXPECT_EQ(MtopSign("", R"({"itemNumId":"123"})", "1557206400042", "30691825"),
            "92d0008b4643a39a7ddb9f4604b3785d");
  // The key is part of the signed text: another key, another signature.
  EXPECT_NE(MtopSign("", R"({"itemNumId":"123"})", "1557206400042", "12574478"),
            MtopSign("", R"({"itemNumId":"123"})", "1557206400042", "30691825"));
}

// The path is /h5/<api>/<version>/ and the query order differs per call. The list call carries
// H5Request, preventFallback and callback mtopjsonp1; the details call carries ttid with "@"
// encoded as %40 and mtopjsonp3. In the data, braces, quotes, colons, commas and the space are
// percent-encoded.
TEST(MtopUrl, LaysOutFieldsInFixedOrderWithEncodedData) {
  const std::string url =
      MtopUrl(kNewArrivalListCall, "http://127.0.0.1:9", "30691825", "1557206400042", "abc",
              R"({"direction":1,"userId":"12 3","curPage":1})");
  EXPECT_EQ(url,
            "http://127.0.0.1:9/h5/mtop.shop.newarrival.list.get/1.1/"
            "?jsv=2.4.5&appKey=30691825&t=1557206400042&sign=abc"
            "&api=mtop.shop.newarrival.list.get&v=1.1&type=jsonp&H5Request=true"
            "&preventFallback=true&dataType=jsonp&callback=mtopjsonp1&data="
            "%7B%22direction%22%3A1%2C%22userId%22%3A%2212%203%22%2C%22curPage%22%3A1%7D");

  // The same builder must accept an https base with no port.
  const std::string details = MtopUrl(kItemDetailsCall, "https://h5api.m.taobao.com", "12574478",
                                      "1", "s", R"({"itemNumId":"9"})");
  EXPECT_EQ(details,
            "https://h5api.m.taobao.com/h5/mtop.taobao.detail.getdetail/6.0/"
            "?jsv=2.4.8&appKey=12574478&t=1&sign=s"
            "&api=mtop.taobao.detail.getdetail&v=6.0&dataType=jsonp"
            "&ttid=2017%40taobao_h5_6.6.0&AntiCreep=true&type=jsonp&callback=mtopjsonp3&data="
            "%7B%22itemNumId%22%3A%229%22%7D");
}

}  // namespace
}  // namespace qinghe
