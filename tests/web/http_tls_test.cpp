#include <gtest/gtest.h>

#include "http_test_support.h"
#include "web/http_api_request.h"
#include "web/http_object_request.h"

namespace qinghe {
namespace {

using test::ServerRunner;

// One local TLS server with a throw-away self-signed certificate, shared by
// the tests of this file (making the key takes a moment).
class HttpTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    cert_ = test::MakeSelfSignedCert(dir_->path());
    server_ = new httplib::SSLServer(cert_.cert.c_str(), cert_.key.c_str());
    server_->Get("/login", [](const httplib::Request&, httplib::Response& res) {
      res.headers.emplace("Set-Cookie", "a=1; Path=/; Secure; HttpOnly");
      res.headers.emplace("Set-Cookie", "b=2");
      res.set_content("<meta charset=utf-8>欢迎", "text/html");
    });
    runner_ = new ServerRunner<httplib::SSLServer>(*server_);
    transport_ = new HttpTransport;
  }
  static void TearDownTestSuite() {
    // The client's kept-alive connection goes first, so that the server's
    // worker need not wait for it to time out.
    delete transport_;
    delete runner_;
    delete server_;
    delete dir_;
  }
  static std::string Url(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(runner_->port()) + path;
  }

  static test::TempDir* dir_;
  static test::CertFiles cert_;
  static httplib::SSLServer* server_;
  static ServerRunner<httplib::SSLServer>* runner_;
  static HttpTransport* transport_;
};

test::TempDir* HttpTls::dir_ = nullptr;
test::CertFiles HttpTls::cert_;
httplib::SSLServer* HttpTls::server_ = nullptr;
ServerRunner<httplib::SSLServer>* HttpTls::runner_ = nullptr;
HttpTransport* HttpTls::transport_ = nullptr;

TEST_F(HttpTls, SelfSignedCertificateIsRefused) {
  HttpObjectParams object;
  object.url = Url("/login");
  object.transport = transport_;
  object.cookies = "old=1";
  const auto result = HttpObjectRequest(object);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.body, "");
  EXPECT_EQ(result.error, TransportError::kSendFailed);
  EXPECT_EQ(result.cookies, "old=1");

  HttpApiParams api;
  api.url = Url("/login");
  api.transport = transport_;
  EXPECT_EQ(HttpApiRequest(api).status_text, "711 发送请求失败!");
}

TEST_F(HttpTls, TrustedThroughTheExtraCaFileAndCookiesArrive) {
  HttpObjectParams object;
  object.url = Url("/login");
  object.transport = transport_;
  object.cookies = "old=1";
  object.extra_ca_file = cert_.cert;
  const auto result = HttpObjectRequest(object);
  ASSERT_EQ(result.status, 200) << static_cast<int>(result.error);
  EXPECT_EQ(result.received_cookies, "a=1; b=2");
  EXPECT_EQ(result.cookies, "a=1; b=2; old=1");

  HttpApiParams api;
  api.url = Url("/login");
  api.transport = transport_;
  api.cookies = "old=1";
  api.extra_ca_file = cert_.cert;
  const auto page = HttpApiRequest(api);
  EXPECT_EQ(page.status_text, "200 OK");
  EXPECT_EQ(page.text, "<meta charset=utf-8>欢迎");
  EXPECT_EQ(page.cookies, "a=1; b=2; old=1");
}

TEST_F(HttpTls, TrustDoesNotOutliveTheRequestThatAskedForIt) {
  // A transport keeps connections open between requests; a
  // connection made while the extra CA was trusted must not carry a later
  // request that does not trust it.
  HttpObjectParams object;
  object.url = Url("/login");
  object.transport = transport_;
  object.extra_ca_file = cert_.cert;
  ASSERT_EQ(HttpObjectRequest(object).status, 200);
  object.extra_ca_file.clear();
  EXPECT_EQ(HttpObjectRequest(object).status, 0);
}

}  // namespace
}  // namespace qinghe
