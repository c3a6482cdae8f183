/*
 * Drives HttpObjectRequest against RawServer, a loopback socket server that records each request
 * byte for byte, so the order and text of the sent header lines can be compared exactly. The tests
 * cover the default header set, POST bodies, caller-supplied header lines, request methods,
 * merging of received cookies into the supplied cookie text, failures and timeouts, redirects, and
 * the Session overload that reads and writes a login's cookies. Each test builds its own server
 * and params.
 */
#include "web/http_object_request.h"

#include <gtest/gtest.h>

#include <chrono>

#include "http_test_support.h"
#include "web/session.h"

namespace qinghe {
namespace {

using test::RawResponse;
using test::RawServer;
using test::RequestBody;
using test::RequestHeadLines;

// Gives a 200 answer with Content-Length and "Connection: close", so the client reads the body and
// the server can close at once.
std::string Ok(const std::string& body = "ok") {
  return RawResponse("HTTP/1.1 200 OK", {}, body);
}

// After the request line is removed, index 0 is always Host, and index 1 is the Cookie line when
// cookies were supplied.
std::vector<std::string> HeadersSent(const RawServer& server) {
  auto lines = RequestHeadLines(server.LastRequest());
  lines.erase(lines.begin());  // request line
  return lines;
}

TEST(HttpObjectRequest, GetSendsTheDefaultHeadersInOrder) {
  RawServer server([](const std::string&) { return Ok("hello"); });
  HttpObjectParams params;
  params.url = server.Url("/list?x=1");
  params.cookies = "a=1; b=2";
  const auto result = HttpObjectRequest(params);

  EXPECT_EQ(result.body, "hello");
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(RequestHeadLines(server.LastRequest())[0], "GET /list?x=1 HTTP/1.1");
  // The defaults go out in this fixed order after Host and Cookie, and Referer repeats the
  // request's own URL.
  const std::vector<std::string> expected = {
      "Host: 127.0.0.1:" + std::to_string(server.port()),
      "Cookie: a=1; b=2",
      "Accept: */*",
      "Referer: " + params.url,
      "Accept-Language: zh-cn",
      "User-Agent: " + std::string(kDesktopUserAgent),
  };
  EXPECT_EQ(HeadersSent(server), expected);
  // result.headers holds the default lines that were sent, without Host and Cookie, CRLF-joined
  // with no trailing CRLF.
  EXPECT_EQ(result.headers,
            "Accept: */*\r\nReferer: " + params.url +
                "\r\nAccept-Language: zh-cn\r\nUser-Agent: " + std::string(kDesktopUserAgent));
}

TEST(HttpObjectRequest, PostAddsContentTypeAndSendsBytesOverText) {
  RawServer server([](const std::string&) { return Ok(); });
  HttpObjectParams params;
  params.url = server.Url("/token");
  params.method = HttpMethod::kPost;
  params.post_text = "text=1";
  // The length-taking constructor keeps the embedded NUL, so the test can show that all 7 bytes go
  // out and that they win over post_text.
  params.post_bytes = std::string("bin\0ary", 7);
  HttpObjectRequest(params);

  const std::string request = server.LastRequest();
  EXPECT_EQ(RequestHeadLines(request)[0], "POST /token HTTP/1.1");
  const std::vector<std::string> expected = {
      "Host: 127.0.0.1:" + std::to_string(server.port()),
      "Accept: */*",
      "Referer: " + params.url,
      "Accept-Language: zh-cn",
      "User-Agent: " + std::string(kDesktopUserAgent),
      "Content-Type: application/x-www-form-urlencoded",
      "Content-Length: 7",
  };
  // No Cookie line appears because none was supplied. Content-Type and Content-Length follow the
  // defaults.
  EXPECT_EQ(HeadersSent(server), expected);
  EXPECT_EQ(RequestBody(request), std::string("bin\0ary", 7));
}

TEST(HttpObjectRequest, EmptyPostStillSendsAZeroLength) {
  RawServer server([](const std::string&) { return Ok(); });
  HttpObjectParams params;
  params.url = server.Url("/token");
  params.method = HttpMethod::kPost;
  EXPECT_EQ(HttpObjectRequest(params).status, 200);
  const auto headers = HeadersSent(server);
  // With neither post_text nor post_bytes set, the last header is still an explicit zero length.
  EXPECT_EQ(headers.back(), "Content-Length: 0");
}

TEST(HttpObjectRequest, CallerHeaderLines) {
  struct Case {
    std::string extra;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // A caller line whose name matches a default replaces that default, as Accept does here.
  // "Connection: keep-alive" is not sent but "Connection: close" is. "REFERER" stays all capitals
  // because existing capitals are never lowered.
  const std::vector<Case> cases = {
      // The presence test ignores case; the name is sent capitalised.
      {"accept: text/html", {"Accept: text/html"}, {"Accept: */*"}},
      {"Connection: keep-alive\r\nx-trace-id: 7", {"X-Trace-Id: 7"}, {"Connection: keep-alive"}},
      {"Connection: close", {"Connection: close"}, {}},
      {"user-agent: probe\r\nREFERER: r", {"User-Agent: probe", "REFERER: r"}, {}},
      // A line without a colon is dropped, the rest still goes out.
      {"garbage line\r\nX-A: 1", {"X-A: 1"}, {"garbage line"}},
      // A header the transport cannot send (space in the name) is left out.
      {"Bad Name: 1\r\nX-B: 2", {"X-B: 2"}, {"Bad Name: 1"}},
  };
  // One server serves every case, and requests are handled one at a time, so LastRequest after
  // each call is that case's own request.
  RawServer server([](const std::string&) { return Ok(); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    HttpObjectParams params;
    params.url = server.Url("/");
    params.extra_headers = c.extra;
    EXPECT_EQ(HttpObjectRequest(params).status, 200);
    const auto sent = HeadersSent(server);
    for (const auto& line : c.present) {
      EXPECT_NE(std::find(sent.begin(), sent.end(), line), sent.end()) << line;
    }
    for (const auto& line : c.absent) {
      EXPECT_EQ(std::find(sent.begin(), sent.end(), line), sent.end()) << line;
    }
  }
}

TEST(HttpObjectRequest, WithoutDefaultHeadersOnlyTheCallersLinesGoOut) {
  RawServer server([](const std::string&) { return Ok(); });
  HttpObjectParams params;
  params.url = server.Url("/");
  params.extra_headers = "x-one: 1";
  params.default_headers = false;
  HttpObjectRequest(params);
  // Host is still sent because it comes from the transport, not from the default set.
  const std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port()),
                                             "X-One: 1"};
  EXPECT_EQ(HeadersSent(server), expected);
}

TEST(HttpObjectRequest, MethodAndPath) {
  struct Case {
    HttpMethod method;
    std::string path;
    std::string request_line;
  };
  const std::vector<Case> cases = {
      {HttpMethod::kGet, "/a", "GET /a HTTP/1.1"},
      {HttpMethod::kPut, "/a", "PUT /a HTTP/1.1"},
      {HttpMethod::kDelete, "/a", "DELETE /a HTTP/1.1"},
      {HttpMethod::kHead, "/h", "HEAD /h HTTP/1.1"},
      {HttpMethod::kGet, "", "GET / HTTP/1.1"},
  };
  RawServer server([](const std::string&) { return Ok(); });
  for (const auto& c : cases) {
    SCOPED_TRACE(MethodName(c.method));
    HttpObjectParams params;
    params.url = server.Url(c.path);
    params.method = c.method;
    EXPECT_EQ(HttpObjectRequest(params).status, 200);
    EXPECT_EQ(RequestHeadLines(server.LastRequest())[0], c.request_line);
  }
}

TEST(HttpObjectRequest, ReturnedCookiesAreMergedIntoTheCookieText) {
  RawServer server([](const std::string&) {
    return RawResponse("HTTP/1.1 200 OK",
                       {"Set-Cookie: a=1; Path=/; HttpOnly", "Set-Cookie: b=2",
                        "set-cookie: ignored=1", "Set-Cookie: c=deleted; Max-Age=0"},
                       "x");
  });
  HttpObjectParams params;
  params.url = server.Url("/");

  // Not supplied: the received cookies as they are, nothing merged.
  auto result = HttpObjectRequest(params);
  // Only lines named exactly "Set-Cookie" count, and each gives its name=value part in order.
  // "c=deleted" is still listed here, even with Max-Age=0.
  EXPECT_EQ(result.received_cookies, "a=1; b=2; c=deleted");
  EXPECT_EQ(result.returned_cookies, "a=1; b=2; c=deleted");
  // Unset cookies leave result.cookies empty as an optional, which is not the same as an empty
  // string (see the test at 276).
  EXPECT_FALSE(result.cookies.has_value());

  // Supplied: new values win, "=deleted" removes, old items stay behind the new.
  params.cookies = "a=0; c=3; z=9";
  // Worked merge: supplied "a=0; c=3; z=9" and received "a=1; b=2; c=deleted" give a=1 replacing
  // a=0, b added, c removed and z kept after the new items, so the result is "a=1; b=2; z=9".
  result = HttpObjectRequest(params);
  EXPECT_EQ(result.returned_cookies, "a=1; b=2; z=9");
  EXPECT_EQ(result.cookies, "a=1; b=2; z=9");

  // Merge switched off: the supplied text stays as it was.
  params.merge_cookies = false;
  result = HttpObjectRequest(params);
  EXPECT_EQ(result.cookies, "a=0; c=3; z=9");
  // returned_cookies falls back to the raw received list once merging is off.
  EXPECT_EQ(result.returned_cookies, "a=1; b=2; c=deleted");
}

TEST(HttpObjectRequest, CookiePrefixIsRemovedFromTheTextAndTheHeader) {
  RawServer server([](const std::string&) { return Ok(); });
  HttpObjectParams params;
  params.url = server.Url("/");
  params.cookies = "Cookie: a=1; b=2";
  const auto result = HttpObjectRequest(params);
  const auto sent = HeadersSent(server);
  // The prefix is stripped before the header is built, so the line carries a single "Cookie: ".
  EXPECT_EQ(sent[1], "Cookie: a=1; b=2");
  EXPECT_EQ(result.cookies, "a=1; b=2");
}

TEST(HttpObjectRequest, EmptySuppliedCookieTextSendsNoCookieLineButIsMerged) {
  RawServer server(
      [](const std::string&) { return RawResponse("HTTP/1.1 200 OK", {"Set-Cookie: s=1"}, ""); });
  HttpObjectParams params;
  params.url = server.Url("/");
  params.cookies = "";
  const auto result = HttpObjectRequest(params);
  // An empty string that was supplied still counts as supplied: no Cookie line goes out, yet the
  // merge runs and yields "s=1".
  for (const auto& line : HeadersSent(server)) EXPECT_FALSE(line.starts_with("Cookie"));
  EXPECT_EQ(result.cookies, "s=1");
}

TEST(HttpObjectRequest, FailureGivesNothingButStillNormalisesTheCookieText) {
  int closed_port;
  {
    // The server binds a port and closes it when this scope ends, so the later connect to that
    // port fails.
    RawServer gone([](const std::string&) { return Ok(); });
    closed_port = gone.port();
  }
  HttpObjectParams params;
  params.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
  params.cookies = "a=1; a=1; b=deleted; ";
  const auto result = HttpObjectRequest(params);
  EXPECT_EQ(result.body, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.response_headers, "");
  // Even with no response, the supplied text is normalised: the duplicate a=1 collapses, b=deleted
  // is removed and the trailing "; " is dropped.
  EXPECT_EQ(result.returned_cookies, "a=1");
  EXPECT_EQ(result.cookies, "a=1");
  EXPECT_EQ(result.error, TransportError::kSendFailed);

  params.url = "no scheme at all";
  // A URL without a scheme fails before any connection with its own error, not kSendFailed.
  EXPECT_EQ(HttpObjectRequest(params).error, TransportError::kBadUrl);
}

TEST(HttpObjectRequest, ErrorStatusStillReturnsTheBodyAndHeaders) {
  RawServer server([](const std::string&) {
    return RawResponse("HTTP/1.1 404 Not Found", {"X-Why: gone"}, "missing");
  });
  HttpObjectParams params;
  params.url = server.Url("/none");
  const auto result = HttpObjectRequest(params);
  EXPECT_EQ(result.status, 404);
  EXPECT_EQ(result.body, "missing");
  EXPECT_NE(result.response_headers.find("X-Why: gone"), std::string::npos);
  // response_headers starts after the status line, and only the header lines are kept.
  EXPECT_EQ(result.response_headers.find("HTTP/1.1"), std::string::npos);
}

TEST(HttpObjectRequest, RedirectSwitch) {
  RawServer server([](const std::string& request) {
    if (RequestHeadLines(request)[0].starts_with("GET /from ")) {
      return RawResponse("HTTP/1.1 302 Found", {"Location: /to", "Set-Cookie: hop=1"}, "");
    }
    return RawResponse("HTTP/1.1 200 OK", {"Set-Cookie: end=1"}, "arrived");
  });
  HttpObjectParams params;
  params.url = server.Url("/from");
  auto result = HttpObjectRequest(params);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "arrived");
  // When the redirect is followed, received_cookies comes from the final response only, and hop=1
  // from the 302 is not included.
  EXPECT_EQ(result.received_cookies, "end=1");

  params.no_redirect = true;
  result = HttpObjectRequest(params);
  EXPECT_EQ(result.status, 302);
  EXPECT_EQ(result.received_cookies, "hop=1");
}

TEST(HttpObjectRequest, ServerThatNeverAnswersTimesOut) {
  // An empty answer makes RawServer hold the connection open and silent, so only the timeout ends
  // the call.
  RawServer server([](const std::string&) { return std::string(); });
  HttpObjectParams params;
  params.url = server.Url("/");
  params.timeout_seconds = 1;
  params.cookies = "a=1";
  const auto start = std::chrono::steady_clock::now();
  const auto result = HttpObjectRequest(params);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.body, "");
  EXPECT_EQ(result.error, TransportError::kNoResponse);
  // A timeout leaves the supplied cookie text as it was.
  EXPECT_EQ(result.cookies, "a=1");
  // The limit is what ended it: not before one second, and long before the
  // 15 s the routine uses by default.
  EXPECT_GE(elapsed, std::chrono::milliseconds(950));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(HttpObjectRequest, SessionOverloadSendsASnapshotAndMergesBack) {
  RawServer server([](const std::string&) {
    return RawResponse("HTTP/1.1 200 OK", {"Set-Cookie: t=new; Path=/"}, "x");
  });
  Session session;
  // The session text keeps its "Cookie: " prefix and is sent unchanged as the header line. The
  // second argument is the token that must survive the request.
  session.Set("Cookie: t=old; u=1", "tok");
  HttpObjectParams params;
  params.url = server.Url("/");
  const auto result = HttpObjectRequest(params, session);
  EXPECT_EQ(HeadersSent(server)[1], "Cookie: t=old; u=1");
  // t=new replaces t=old and u=1 stays behind it, the same rule as the plain merge.
  EXPECT_EQ(session.SessionCookies(), "t=new; u=1");
  EXPECT_EQ(result.cookies, "t=new; u=1");
  EXPECT_EQ(session.MtopToken(), "tok");
}

TEST(HttpObjectRequest, SessionTakesNoCookieFromARedirectToAnotherSite) {
  // 127.0.0.1 sends the request on to "localhost", another site by name; what that hop sets
  // must not enter the login, and the login must not follow the request there.
  int port = 0;
  // port is captured by reference because the responder exists before the port is known. It is set
  // at 389, before any request is made.
  RawServer server([&port](const std::string& request) {
    const std::string line = RequestHeadLines(request)[0];
    if (line.starts_with("GET /from ")) {
      return RawResponse("HTTP/1.1 302 Found",
                         {"Location: http://localhost:" + std::to_string(port) + "/to",
                          "Set-Cookie: own=1; Path=/"},
                         "");
    }
    return RawResponse("HTTP/1.1 200 OK", {"Set-Cookie: cookie2=forged; Path=/"}, "arrived");
  });
  port = server.port();
  Session session;
  session.Set("cookie2=mine", "tok");
  HttpObjectParams params;
  params.url = server.Url("/from");
  // With keep_redirect_cookies set, each hop's Set-Cookie lines stay in result.set_cookies, tagged
  // with the URL that answered.
  params.keep_redirect_cookies = true;
  const auto result = HttpObjectRequest(params, session);
  ASSERT_EQ(result.body, "arrived");
  ASSERT_EQ(result.set_cookies.size(), 2U);
  EXPECT_EQ(result.set_cookies[0].from_url, server.Url("/from"));
  EXPECT_EQ(result.set_cookies[1].from_url, "http://localhost:" + std::to_string(port) + "/to");
  EXPECT_EQ(session.SessionCookies(), "own=1; cookie2=mine");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2U);
  // requests[1] is the hop to localhost, and the session's cookie must not appear anywhere in it.
  EXPECT_EQ(requests[1].find("cookie2=mine"), std::string::npos) << requests[1];
}

}  // namespace
}  // namespace qinghe
