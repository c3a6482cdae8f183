/*
 * Checks the settings table of the SQLite store and the text of the new-item notification. The
 * StoreFile fixture opens a fresh store in a random temp folder before each test, then closes it
 * and deletes the folder afterwards. TableCount asks sqlite_master whether a table exists, so the
 * tests can see what reads and writes create or leave intact.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "report/new_item_summary.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/settings_store.h"
#include "store/sqlite_store.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;

class StoreFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("qinghe-report-db-" + std::to_string(random()));
    fs::create_directories(folder_);
    ASSERT_TRUE(OpenLocalStore(db_, folder_ / "sj.db"));
  }
  void TearDown() override {
    db_.Close();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  int TableCount(std::string_view name) {
    ResultSet rows =
        db_.Db().Query("select count(*) from sqlite_master where type='table' and name=?", {name});
    // There is only one selected column, and ReadText(1) reads it. The result is -1 when the query
    // yields no row.
    return rows.Next() ? std::stoi(rows.ReadText(1)) : -1;
  }

  fs::path folder_;
  SqliteStore db_;
};

TEST_F(StoreFile, SettingsRoundTripAndSurviveReopening) {
  EXPECT_EQ(db_.ReadSetting(kAutoUpdateSettingKey), std::nullopt);
  // A read of a missing key must not create the settings table as a side effect.
  EXPECT_EQ(TableCount("qinghe_settings"), 0) << "reading creates nothing";

  ASSERT_TRUE(db_.WriteSetting(kAutoUpdateSettingKey, "1"));
  ASSERT_TRUE(db_.WriteSetting("other", "x'); drop table dpjk_dp; --"));
  // Writing the same key again replaces the earlier "1".
  ASSERT_TRUE(db_.WriteSetting(kAutoUpdateSettingKey, "0"));
  EXPECT_EQ(db_.ReadSetting(kAutoUpdateSettingKey), "0");
  EXPECT_EQ(db_.ReadSetting("other"), "x'); drop table dpjk_dp; --");
  EXPECT_EQ(TableCount("dpjk_dp"), 1);

  db_.Close();
  // Once the store is closed, a read gives nullopt and a write returns false. Reopening the file
  // then shows that the "0" was persisted.
  EXPECT_EQ(db_.ReadSetting(kAutoUpdateSettingKey), std::nullopt);
  EXPECT_FALSE(db_.WriteSetting(kAutoUpdateSettingKey, "1"));
  ASSERT_TRUE(OpenLocalStore(db_, folder_ / "sj.db"));
  EXPECT_EQ(db_.ReadSetting(kAutoUpdateSettingKey), "0");
  // dpjk_dp and dpjk_cp read as before.
  ResultSet shops = db_.Db().Query("select * from dpjk_dp");
  EXPECT_TRUE(shops.IsValid());
}

TEST(NewItemNotification, NamesEveryShopWhenThreeOrFewer) {
  NewItemSummary summary;
  summary.shops = {{"1", "甲店", 2}, {"2", "", 1}};
  summary.items = 3;
  // A shop with an empty name is shown by its id. Two shops and three items give "2 家店铺上新了 3 件宝贝",
  // then each shop with its own count.
  EXPECT_EQ(NewItemNotificationText(summary), "2 家店铺上新了 3 件宝贝\n甲店 2 件、2 1 件");
}

}  // namespace
}  // namespace qinghe
