#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/shop_list_file.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;

class ShopListFileTest : public ::testing::Test {
 protected:
  ShopListFileTest() {
    std::string pattern = (fs::temp_directory_path() / "qinghe-list-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  ~ShopListFileTest() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  ShopListFile Read(const std::string& name, const std::string& bytes) {
    const fs::path file = folder_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return ReadShopListFile(file);
  }
  fs::path folder_;
};

TEST_F(ShopListFileTest, TheFirstColumnOfEachKindOfText) {
  using Entries = std::vector<std::string>;
  struct Case {
    std::string name;
    std::string bytes;
    Entries entries;
  };
  const std::vector<Case> cases = {
      // Quoted fields keep their commas, doubled quotes and line ends; other columns go.
      {"a.csv", "店铺名称,备注\r\n\"甲,店\",1\r\n\"乙\"\"店\"\"\"\r\n\"丙\n店\",2\n,空\n丁店",
       Entries{"甲,店", "乙\"店\"", "丙\n店", "丁店"}},
      // Tabs end the first column of a text file; spaces, full-width spaces and CR go.
      {"b.txt", "  甲店\t备注\r\n\r\n\xE3\x80\x80乙店\xE3\x80\x80\n甲店\n",
       Entries{"甲店", "乙店"}},
      // A header title is skipped only as the first row.
      {"c.txt", "\n\nshop\n甲店\n店铺名称\n", Entries{"甲店", "店铺名称"}},
      {"d.txt", "甲店\nname\n", Entries{"甲店", "name"}},
      // UTF-16 with a byte-order mark, both byte orders.
      {"e.txt", std::string("\xFF\xFE\x32\x75\x97\x5E\n\0", 8), Entries{"甲店"}},
      {"f.txt", std::string("\xFE\xFF\x75\x32\x5E\x97\0\n", 8), Entries{"甲店"}},
      {"g.csv", "", Entries{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShopListFile list = Read(c.name, c.bytes);
    EXPECT_EQ(list.error, "");
    EXPECT_EQ(list.entries, c.entries);
  }
}

TEST_F(ShopListFileTest, AnXlsxThatIsNoWorkbookIsRefused) {
  EXPECT_EQ(Read("a.xlsx", "甲店\n").error, kListNotZipText + (folder_ / "a.xlsx").string());
  // A zip without a sheet: one stored file "a.txt" holding "x".
  const std::string crc("\x83\x16\xDC\x8C", 4);
  const std::string sizes("\x01\0\0\0\x01\0\0\0", 8);
  const std::string zip = std::string("PK\x03\x04\x14\0\0\0\0\0\0\0\0\0", 14) + crc + sizes +
                          std::string("\x05\0\0\0", 4) + "a.txtx" +
                          std::string("PK\x01\x02\x14\0\x14\0\0\0\0\0\0\0\0\0", 16) + crc + sizes +
                          std::string("\x05\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 18) + "a.txt" +
                          std::string("PK\x05\x06\0\0\0\0\x01\0\x01\0", 12) +
                          std::string("\x33\0\0\0\x24\0\0\0\0\0", 10);
  EXPECT_EQ(Read("b.xlsx", zip).error, kListBadSheetText + (folder_ / "b.xlsx").string());
  EXPECT_EQ(Read("c.XLS", "x").error, kListUnknownTypeText + (folder_ / "c.XLS").string());
}

}  // namespace
}  // namespace qinghe
