#include <gtest/gtest.h>

#include "pgstore/store_location.h"

namespace qinghe {
namespace {

TEST(StoreLocationTest, ServerAddressesAndTheirPasswordsAreRecognised) {
  struct Case {
    const char* location;
    bool server;
    bool password;
  };
  const Case cases[] = {
      {"", false, false},
      {"/home/me/sj.db", false, false},
      {"postgresql://qinghe@db.lan:5432/shops", true, false},
      {"postgres://db.lan/shops", true, false},
      {"postgresql://qinghe:secret@db.lan/shops", true, true},
      {"postgresql://db.lan/shops?password=secret", true, true},
      {"postgresql://qinghe:@db.lan/shops", true, false},
      {"mysql://db.lan/shops", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsServerStore(c.location), c.server) << c.location;
    if (c.server) {
      EXPECT_EQ(ServerAddressHasPassword(c.location), c.password) << c.location;
    }
  }
}

}  // namespace
}  // namespace qinghe
