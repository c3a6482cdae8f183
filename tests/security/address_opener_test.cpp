// The notice page may name an address to open; only http and https addresses with a host are
// ever handed to the system, whatever else a page names. The one table of such addresses.
#include <gtest/gtest.h>

#include <string>

#include "notices/notice_pages.h"

namespace qinghe {
namespace {

TEST(NoticeAddressOpener, OnlyWebAddressesWithAHostAreOpened) {
  struct Case {
    const char* address;
    bool openable;
  };
  const Case cases[] = {
      {"http://example.com/download", true},
      {"https://example.com", true},
      {"HTTPS://example.com/a?b=c#d", true},
      {"http://127.0.0.1:8080", true},
      {"https://127.0.0.1:8080", true},
      {"http://x", true},
      {"http:x", false},
      {"http://x y", false},
      {"javascript://x%0aalert(1)", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"ftp://example.com/x", false},
      {"mailto:a@example.com", false},
      {"smb://host/share", false},
      {"httpx://example.com", false},
      {"//example.com", false},
      {"http:example.com", false},
      {"http://", false},
      {"http:///etc/passwd", false},
      {"https://?x", false},
      {" http://example.com", false},
      {"http://exa mple.com", false},
      {"http://example.com/\n", false},
      {"C:\\Windows\\system32\\calc.exe", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOpenableAddress(c.address), c.openable) << c.address;
  }
}

TEST(NoticeAddressOpener, APageNamingAnotherSchemeClosesWithoutOpeningIt) {
  const std::string version(kBuildVersion);
  const NoticeDecision refused =
      DecideNotice("bb=" + version + "///tzdz=file:///C:/Windows/system32/calc.exe///", true);
  EXPECT_TRUE(refused.close_program);
  EXPECT_TRUE(refused.open_address.empty());
  EXPECT_TRUE(refused.address_refused);

  const NoticeDecision opened =
      DecideNotice("bb=" + version + "///tzdz=https://example.com/x///", false);
  EXPECT_EQ(opened.open_address, "https://example.com/x");
  EXPECT_FALSE(opened.address_refused);

  // Another version decides nothing, whatever address it names.
  EXPECT_EQ(DecideNotice("bb=0.9///tzdz=javascript:alert(1)///", true), NoticeDecision{});
}

}  // namespace
}  // namespace qinghe
