#include "web/http_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "http_test_support.h"
#include "support/wait_until.h"
#include "web/http_object_request.h"

namespace qinghe {
namespace {

using namespace std::chrono_literals;
using test::RawResponse;
using test::RawServer;
using test::RequestHeadLines;
using test::ServerRunner;

TEST(HttpTransport, StopAbortsAWaitingRequestPromptly) {
  RawServer silent([](const std::string&) { return std::string(); });
  std::stop_source stop;
  TransportRequest request;
  request.url = silent.Url("/");
  request.timeouts = TransportTimeouts::All(60s);
  request.stop = stop.get_token();

  // The stop comes once the request waits on the silent server.
  std::jthread stopper([&] {
    testing::WaitUntil([&] { return !silent.Requests().empty(); }, 10s);
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  HttpTransport transport;
  const auto response = transport.Perform(request);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(response.error, TransportError::kStopped);
  EXPECT_EQ(response.status, 0);
  // Ended by the stop (requested at 0.3 s), not by the 60 s limit.
  EXPECT_LT(elapsed, 5s);

  // A stop requested before the start ends the request at once.
  EXPECT_EQ(transport.Perform(request).error, TransportError::kStopped);
}

TEST(HttpTransport, StopReachesTheObjectRequestToo) {
  RawServer silent([](const std::string&) { return std::string(); });
  std::stop_source stop;
  stop.request_stop();
  HttpObjectParams params;
  params.url = silent.Url("/");
  params.stop = stop.get_token();
  const auto result = HttpObjectRequest(params);
  EXPECT_EQ(result.error, TransportError::kStopped);
  EXPECT_EQ(result.status, 0);
}

TEST(HttpTransport, BodiesOverTheCapFailTheRequest) {
  httplib::Server server;
  server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](std::size_t offset, httplib::DataSink& sink) {
                                       if (offset >= 5000) {
                                         sink.done();
                                         return true;
                                       }
                                       const std::string block(1000, 'x');
                                       return sink.write(block.data(), block.size());
                                     });
  });
  ServerRunner runner(server);
  const std::string base = "http://127.0.0.1:" + std::to_string(runner.port());
  HttpTransport transport;

  TransportRequest request;
  request.url = base + "/chunked";
  request.max_body_bytes = 4999;
  auto response = transport.Perform(request);
  EXPECT_EQ(response.error, TransportError::kBodyTooLarge);
  EXPECT_EQ(response.body, "");

  request.max_body_bytes = 5000;
  response = transport.Perform(request);
  EXPECT_EQ(response.error, TransportError::kNone);
  EXPECT_EQ(response.body.size(), 5000u);

  // A declared length over 64 MiB is refused before any of it is read.
  RawServer huge([](const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 70000000\r\n\r\nxx");
  });
  request = {};
  request.url = huge.Url("/");
  EXPECT_EQ(transport.Perform(request).error, TransportError::kBodyTooLarge);
}

TEST(HttpTransport, HeaderNamesKeepTheirCaseAndOnlyTheFinalResponseCounts) {
  RawServer server([](const std::string& request) {
    if (RequestHeadLines(request)[0].starts_with("GET /a ")) {
      return RawResponse("HTTP/1.1 301 Moved", {"Location: /b", "X-First: 1"}, "");
    }
    return RawResponse("HTTP/1.1 200 Fine", {"X-MiXeD-Case: v", "Set-Cookie: k=v"}, "body");
  });
  TransportRequest request;
  request.url = server.Url("/a");
  HttpTransport transport;
  const auto response = transport.Perform(request);
  ASSERT_TRUE(response.ok()) << response.error_detail;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.status_line, "HTTP/1.1 200 Fine");
  const std::vector<std::string> expected = {"X-MiXeD-Case: v", "Set-Cookie: k=v",
                                             "Content-Length: 4", "Connection: close"};
  EXPECT_EQ(response.header_lines, expected);
  EXPECT_EQ(response.RawHeaderBlock(),
            "HTTP/1.1 200 Fine\r\nX-MiXeD-Case: v\r\nSet-Cookie: k=v\r\nContent-Length: "
            "4\r\nConnection: close\r\n\r\n");
}

TEST(HttpTransport, EndlessRedirectsEndWithoutAResponse) {
  RawServer loop([](const std::string&) {
    return RawResponse("HTTP/1.1 302 Found", {"Location: /again"}, "");
  });
  TransportRequest request;
  request.url = loop.Url("/start");
  HttpTransport transport;
  const auto response = transport.Perform(request);
  EXPECT_EQ(response.error, TransportError::kNoResponse);
  EXPECT_EQ(loop.Requests().size(), static_cast<std::size_t>(kMaxRedirects + 1));
}

TEST(HttpTransport, ConsecutiveRequestsReuseTheConnection) {
  httplib::Server server;
  server.Get("/", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(req.remote_port), "text/plain");
  });
  ServerRunner runner(server);
  TransportRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(runner.port()) + "/";
  HttpTransport transport;
  const auto first = transport.Perform(request);
  const auto second = transport.Perform(request);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.body, second.body);  // same client port: same connection
}

TEST(HttpTransport, ProxyAndServerCredentials) {
  RawServer proxy(
      [](const std::string&) { return RawResponse("HTTP/1.1 200 OK", {}, "via proxy"); });
  // The target host does not exist: only the proxy makes the answer possible.
  HttpObjectParams params;
  params.url = "http://shop.invalid/page";
  params.proxy_address = "127.0.0.1:" + std::to_string(proxy.port());
  params.proxy_user = "u";
  params.proxy_password = "p";
  const auto result = HttpObjectRequest(params);
  EXPECT_EQ(result.body, "via proxy");
  const auto lines = RequestHeadLines(proxy.LastRequest());
  EXPECT_EQ(lines[0], "GET http://shop.invalid/page HTTP/1.1");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Proxy-Authorization: Basic dTpw"), lines.end());

  RawServer server([](const std::string&) { return RawResponse("HTTP/1.1 200 OK", {}, ""); });
  TransportRequest request;
  request.url = server.Url("/");
  request.server_user = "name";
  request.server_password = "secret";
  HttpTransport transport;
  ASSERT_TRUE(transport.Perform(request).ok());
  const auto sent = RequestHeadLines(server.LastRequest());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "Authorization: Basic bmFtZTpzZWNyZXQ="),
            sent.end());
}

TEST(HttpTransport, RefusesWhatCannotBeSentAsGiven) {
  HttpTransport transport;
  TransportRequest request;
  request.url = "http://127.0.0.1:1/";
  for (const auto& header : std::vector<HeaderField>{
           {"X-A", "v\r\nInjected: 1"}, {"", "v"}, {"Bad Name", "v"}, {"X-B", "v\nw"}}) {
    request.headers = {header};
    EXPECT_EQ(transport.Perform(request).error, TransportError::kBadHeader) << header.name;
  }
  request.headers.clear();
  for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/", "127.0.0.1:80"}) {
    request.url = url;
    EXPECT_EQ(transport.Perform(request).error, TransportError::kBadUrl) << url;
  }
}

}  // namespace
}  // namespace qinghe
