#include "web/proxy_address.h"

#include <gtest/gtest.h>

#include <string>

namespace qinghe {
namespace {

TEST(ProxyAddressTest, ReadsSchemeHostPortAndDecodedCredentials) {
  std::string error;
  const auto http = ParseProxyAddress("http://ann:p%40ss%3Aw@127.0.0.1:8080", &error);
  ASSERT_TRUE(http) << error;
  EXPECT_EQ(http->user, "ann");
  EXPECT_EQ(http->password, "p@ss:w");
  EXPECT_EQ(http->Shown(), "http://127.0.0.1:8080");

  const auto socks = ParseProxyAddress("socks5://proxy.lan:1080/", &error);
  ASSERT_TRUE(socks) << error;
  EXPECT_EQ(socks->Shown(), "socks5://proxy.lan:1080");
  EXPECT_TRUE(socks->user.empty());

  const auto user_only = ParseProxyAddress("http://bob@[::1]:3128", &error);
  ASSERT_TRUE(user_only) << error;
  EXPECT_EQ(user_only->user, "bob");
  EXPECT_TRUE(user_only->password.empty());
  EXPECT_EQ(user_only->Shown(), "http://[::1]:3128");
}

TEST(ProxyAddressTest, RefusesWhatIsNotAProxyAddressNamingTheValueButNotItsPassword) {
  struct Case {
    const char* text;
    const char* named;  // how the message shows the value
  };
  const Case cases[] = {
      {"notaurl", "\"notaurl\""},
      {"ftp://x:1", "\"ftp://x:1\""},
      {"https://proxy.lan:443", "\"https://proxy.lan:443\""},
      {"http://proxy.lan", "\"http://proxy.lan\""},
      {"http://proxy.lan:99999", "\"http://proxy.lan:99999\""},
      {"http://proxy.lan:8080/path", "\"http://proxy.lan:8080/path\""},
      {"http://:secret@proxy.lan:8080", "\"http://:***@proxy.lan:8080\""},
      {"http://ann:secret@proxy.lan", "\"http://ann:***@proxy.lan\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseProxyAddress(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.text << " -> " << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace qinghe
