/*
 * Tests HttpApiRequest end to end against RawServer, a local server that answers each request with
 * the raw text its callback returns and keeps the last request it received. The tests check the
 * exact header lines sent and their order, and which URLs are refused. They also check the status
 * text and numbered error for each failing step, how Set-Cookie values are collected and merged
 * into cookie text or a Session, and how the body is decoded to UTF-8 by its declared charset,
 * otherwise as GBK. PrepareApiHeaders is tested on its own for the header block it builds.
 */
#include "web/http_api_request.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "http_test_support.h"
#include "web/session.h"

namespace qinghe {
namespace {

using test::RawResponse;
using test::RawServer;
using test::RequestBody;
using test::RequestHeadLines;

// Built from the same constant the request code sends, so the expectations follow it.
const std::string kUserAgent = "User-Agent: " + std::string(kDesktopUserAgent);

std::string Ok(const std::string& body = "ok") {
  return RawResponse("HTTP/1.1 200 OK", {}, body);
}

// Drops the request line so that only header lines are compared.
std::vector<std::string> HeadersSent(const RawServer& server) {
  auto lines = RequestHeadLines(server.LastRequest());
  lines.erase(lines.begin());
  return lines;
}

TEST(HttpApiRequest, GetAndPostSendTheDefaultTableInOrder) {
  RawServer server([](const std::string&) { return Ok(); });
  // The Host line carries the port because the server listens on a non-default one.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());

  HttpApiParams params;
  params.url = server.Url("/shop/search?q=1");
  params.cookies = "a=1";
  EXPECT_EQ(HttpApiRequest(params).status_text, "200 OK");
  EXPECT_EQ(RequestHeadLines(server.LastRequest())[0], "GET /shop/search?q=1 HTTP/1.1");
  // With the defaults on a GET, the cookie line comes last.
  std::vector<std::string> expected = {host,
                                       kUserAgent,
                                       "Accept: text/html, application/xhtml+xml, */*",
                                       "Accept-Encoding: gbk, GB2312",
                                       "Accept-Language: zh-cn",
                                       "Cache-Control: no-cache",
                                       "Cookie: a=1"};
  EXPECT_EQ(HeadersSent(server), expected);

  params.method = HttpMethod::kPost;
  params.post_text = "k=v";
  params.cookies.clear();
  HttpApiRequest(params);
  // With the cookie text cleared, no Cookie line is sent. POST adds Content-Type after
  // Accept-Language and Content-Length after Cache-Control; 3 is the length of "k=v".
  expected = {host,
              kUserAgent,
              "Accept: text/html, application/xhtml+xml, */*",
              "Accept-Encoding: gbk, GB2312",
              "Accept-Language: zh-cn",
              "Content-Type: application/x-www-form-urlencoded",
              "Cache-Control: no-cache",
              "Content-Length: 3"};
  EXPECT_EQ(HeadersSent(server), expected);
  EXPECT_EQ(RequestBody(server.LastRequest()), "k=v");
}

TEST(HttpApiRequest, HeaderBlockPreparation) {
  struct Case {
    std::string extra;
    std::string cookies;
    bool defaults;
    std::string block;
  };
  const std::vector<Case> cases = {
      // Caller lines come first; probes ignore case; names are capitalised.
      {"accept: x/y", "", true,
       "Accept: x/y\r\n" + std::string(kUserAgent) +
           "\r\nAccept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\nCache-Control: "
           "no-cache"},
      // keep-alive is removed where a CR LF follows it; close stays.
      {"Connection: keep-alive\r\nX: 1", "", false, "X: 1"},
      {"connection: close", "", false, "Connection: close"},
      // The cookie line: "Cookie: " added, or the text as it is when it has the prefix.
      {"X: 1", "a=1", false, "X: 1\r\nCookie: a=1\r\n"},
      {"X: 1", "cookie: a=1", false, "X: 1\r\ncookie: a=1\r\n"},
      // A caller's own Cookie line wins over the cookie text.
      {"Cookie: mine=1", "a=1", false, "Cookie: mine=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    EXPECT_EQ(PrepareApiHeaders(c.extra, HttpMethod::kGet, c.cookies, c.defaults, true), c.block);
  }
}

TEST(HttpApiRequest, UrlHandling) {
  RawServer server([](const std::string&) { return Ok(); });
  struct Case {
    std::string url;
    std::string request_line;  // empty: the URL is refused with 701
  };
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // A query with no path still requests "/" and drops the query. Refused cases: no URL, no scheme,
  // a scheme other than http, an empty host, a port above 65535, and a CR LF that would add a
  // header line.
  const std::vector<Case> cases = {
      {base, "GET / HTTP/1.1"},
      {base + "?q=1", "GET / HTTP/1.1"},
      {base + "/p?q=1", "GET /p?q=1 HTTP/1.1"},
      {"", ""},
      {"not a url", ""},
      {"ftp://127.0.0.1/x", ""},
      {"http://", ""},
      {"http:///path", ""},
      {"http://127.0.0.1:99999/", ""},
      {"http://127.0.0.1/a\r\nX: injected", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpApiParams params;
    params.url = c.url;
    const auto result = HttpApiRequest(params);
    if (c.request_line.empty()) {
      // Every refused URL gives the same status and no text.
      EXPECT_EQ(result.status_text, "701 解析URL地址失败!");
      EXPECT_EQ(result.text, "");
    } else {
      EXPECT_EQ(result.status_text, "200 OK");
      EXPECT_EQ(RequestHeadLines(server.LastRequest())[0], c.request_line);
    }
  }
}

TEST(HttpApiRequest, StatusTextLocationHeadersAndBodyOfAnErrorStatus) {
  RawServer server([](const std::string&) {
    return RawResponse(
        "HTTP/1.1 404 Not Found",
        {"location: /first", "Location: /second", "Set-Cookie: a=1; Path=/", "Set-Cookie: b=2"},
        "gone");
  });
  HttpApiParams params;
  params.url = server.Url("/x");
  params.no_redirect = true;
  const auto result = HttpApiRequest(params);
  EXPECT_EQ(result.status_text, "404 Not Found");
  EXPECT_EQ(result.text, "gone");
  EXPECT_EQ(result.body, "gone");
  // Two location headers differing only in case: the later one is reported, so names match
  // regardless of case.
  EXPECT_EQ(result.location, "/second");
  EXPECT_TRUE(result.response_headers.starts_with("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_TRUE(result.response_headers.ends_with("\r\n\r\n"));
  // No cookie text given: the returned cookies are not merged into anything.
  EXPECT_EQ(result.returned_cookies, "a=1; b=2");
  EXPECT_EQ(result.cookies, "");
}

TEST(HttpApiRequest, CookiesAreMergedOnlyIntoANonEmptyCookieText) {
  RawServer server([](const std::string&) {
    return RawResponse("HTTP/1.1 200 OK", {"Set-Cookie: a=1; Path=/", "Set-Cookie: b=2"}, "");
  });
  HttpApiParams params;
  params.url = server.Url("/");
  params.cookies = "b=0; c=3";
  auto result = HttpApiRequest(params);
  // The returned a=1 and b=2 come first and replace b=0, and the old c=3 follows, giving "a=1;
  // b=2; c=3".
  EXPECT_EQ(result.returned_cookies, "a=1; b=2; c=3");
  EXPECT_EQ(result.cookies, "a=1; b=2; c=3");

  params.cookies.clear();
  result = HttpApiRequest(params);
  for (const auto& line : HeadersSent(server)) EXPECT_FALSE(line.starts_with("Cookie"));
  EXPECT_EQ(result.cookies, "");
  EXPECT_EQ(result.returned_cookies, "a=1; b=2");
}

TEST(HttpApiRequest, BodyIsDecodedByTheDeclaredCharsetElseGbk) {
  const std::string chinese = "店铺上新";
  const std::string gbk = Utf8ToGbk(chinese);
  const std::string utf8_meta = "<html><head><meta charset=\"utf-8\"></head><body>";
  // 1100 spaces push the meta tag past byte 1024, which is as far as the charset is looked for.
  // The checks at the end confirm the fixture really does this.
  const std::string late_meta =
      "<html>" + std::string(1100, ' ') + "<meta charset=\"utf-8\"><body>";
  const std::string gbk_meta =
      "<META http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"><body>";
  struct Case {
    std::string name;
    std::string body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"utf-8 declared", utf8_meta + chinese, utf8_meta + chinese},
      {"nothing declared", "<p>" + gbk + "</p>", "<p>" + chinese + "</p>"},
      {"gbk declared", gbk_meta + gbk, gbk_meta + chinese},
      // A declaration after byte 1024 is not seen: the UTF-8 bytes are read as GBK.
      {"late declaration", late_meta + chinese, GbkToUtf8(late_meta + chinese)},
      // A meta tag broken across lines before "charset" is no declaration.
      {"broken tag", "<meta\r\ncharset=utf-8>" + gbk, "<meta\r\ncharset=utf-8>" + chinese},
      // Without a declaration the GBK reading ends at the first zero byte.
      {"zero byte", gbk + std::string("\0tail", 5), chinese},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case; c is captured by reference and lives through the loop body.
    RawServer server([&](const std::string&) { return Ok(c.body); });
    HttpApiParams params;
    params.url = server.Url("/");
    const auto result = HttpApiRequest(params);
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.body, c.body);
  }
  EXPECT_NE(late_meta.find("charset"), std::string::npos);
  EXPECT_GT(late_meta.find("<meta"), 1024u);
}

TEST(HttpApiRequest, NumberedErrorsByFailingStep) {
  int closed_port;
  {
    RawServer gone([](const std::string&) { return Ok(); });
    // Leaving the scope destroys the server, so its port is closed when the request connects.
    closed_port = gone.port();
  }
  HttpApiParams params;
  params.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
  params.cookies = "a=1";
  auto result = HttpApiRequest(params);
  EXPECT_EQ(result.status_text, "711 发送请求失败!");
  EXPECT_EQ(result.text, "");
  // A failed send leaves the caller's cookie text unchanged in the result.
  EXPECT_EQ(result.cookies, "a=1");

  // The callback's empty answer means nothing is sent back; with a one-second timeout the request
  // ends in 712.
  RawServer silent([](const std::string&) { return std::string(); });
  params.url = silent.Url("/");
  params.timeout_seconds = 1;
  result = HttpApiRequest(params);
  EXPECT_EQ(result.status_text, "712 服务器未响应!");
  EXPECT_EQ(result.text, "");

  // Headers arrive, then the connection breaks in the middle of the body:
  // what arrived is returned, flagged as a broken read.
  RawServer broken([](const std::string&) {
    // Content-Length promises 100 bytes but only 7 arrive before the connection ends.
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
  });
  params.url = broken.Url("/");
  result = HttpApiRequest(params);
  EXPECT_EQ(result.status_text, "713 读取数据失败!");
  EXPECT_EQ(result.text, "partial");

  params.url = silent.Url("/");
  params.extra_headers = "no colon here";
  // A header line without a colon, with name normalising off, makes the header step fail with 710.
  params.normalize_names = false;
  result = HttpApiRequest(params);
  EXPECT_EQ(result.status_text, "710 设置协议头失败!");
}

TEST(HttpApiRequest, SessionOverloadMergesBackOnlyIntoALogin) {
  RawServer server(
      [](const std::string&) { return RawResponse("HTTP/1.1 200 OK", {"Set-Cookie: s=2"}, "x"); });
  HttpApiParams params;
  params.url = server.Url("/");

  Session empty;
  HttpApiRequest(params, empty);
  // A session without cookies takes nothing back from Set-Cookie.
  EXPECT_EQ(empty.SessionCookies(), "");

  Session session;
  session.SetSessionCookies("s=1; t=1");
  const auto result = HttpApiRequest(params, session);
  // The session's cookies go out as the last header line, then s is replaced by s=2 while t=1 is
  // kept.
  EXPECT_EQ(HeadersSent(server).back(), "Cookie: s=1; t=1");
  EXPECT_EQ(session.SessionCookies(), "s=2; t=1");
  EXPECT_EQ(result.cookies, "s=2; t=1");
}

}  // namespace
}  // namespace qinghe
