/*
 * End-to-end tests of the backup and restore commands, run as separate processes through CliWorld
 * against a simulator started without specials and with up to four regular shops. ItemIds and
 * Bytes reduce a store report to its item ids and a file to its raw bytes, so backups are compared
 * by content. One test takes eight backups while an update stores items. The other checks that
 * restore refuses damaged or foreign files and a store an update holds open, and otherwise
 * replaces sj.db, keeping the old file as sj.db.before-restore.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_harness/cli_world.h"
#include "store/store_backup.h"
#include "support/wait_until.h"

namespace qinghe::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A set, so each backup's ids can be tested for containment regardless of order or repeats.
std::set<std::string> ItemIds(const StoreReport& report) {
  std::set<std::string> ids;
  for (const StoredItem& item : report.items) ids.insert(item.Text("itemId"));
  return ids;
}

// Read in binary mode, so the bytes compare exactly; a missing file gives "".
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BackupRestoreTest : public CliWorld {
 protected:
  void SetUp() override {
    StartSim({"--no-specials"});
    ASSERT_NE(sim_, nullptr);
    std::vector<std::string> names = Names(RegularShops());
    // Caps the shops at four; a simulator with fewer keeps them all.
    names.resize(std::min<std::size_t>(names.size(), 4));
    AddShops(names);
  }
};

// Backups taken one after another while an update stores items: each is a sound store holding
// every item that had been committed when it began.
TEST_F(BackupRestoreTest, BackupWhileAnUpdateWritesHoldsEveryItemCommittedBeforeIt) {
  pace_ms_ = 15;  // an update long enough for several backups
  auto update = StartCli({"update"});
  ASSERT_NE(update, nullptr);
  int backups = 0;
  std::size_t most_items = 0;
  CliResult ended;
  // Only items present before each backup are required in it, since items committed during the
  // backup may or may not appear.
  for (int round = 0; round < 8; ++round) {
    const std::set<std::string> before = ItemIds(Store());
    const fs::path file = dir_ / ("backup-" + std::to_string(round) + ".db");
    const CliResult r = Cli({"backup", file.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(HasMessage(r.err, kBackupDoneText + file.string())) << r.err;
    const StoreReport copy = CheckStore(file);
    EXPECT_EQ(copy.integrity, "ok");
    const std::set<std::string> copied = ItemIds(copy);
    for (const std::string& id : before) EXPECT_TRUE(copied.contains(id)) << id;
    most_items = std::max(most_items, copied.size());
    ++backups;
  }
  ended = update->Wait(120s);
  ASSERT_EQ(ended.exit_code, 0) << ended.err;
  // Together the two bounds show that the backups overlapped the running update.
  EXPECT_GT(most_items, 0U) << "the backups ran while items were being stored";
  EXPECT_LT(most_items, ItemIds(Store()).size()) << "some backups ran before the update ended";
  EXPECT_EQ(fs::exists(dir_ / "sj.db.before-restore"), false);
}

TEST_F(BackupRestoreTest, RestoreChecksTheFileAndWaitsForOtherProcessesToLetGo) {
  const fs::path good = dir_ / "good.db";
  ASSERT_EQ(Cli({"backup", good.string()}).exit_code, 0);
  const fs::path store = dir_ / "sj.db";

  // A file that is not a sound store of ours is refused with its reason; sj.db stays.
  const std::string good_bytes = Bytes(good);
  const fs::path truncated = dir_ / "truncated.db";
  // The first third of a good backup, so the damage is in a real SQLite file.
  std::ofstream(truncated, std::ios::binary) << good_bytes.substr(0, good_bytes.size() / 3);
  const fs::path foreign = dir_ / "foreign.db";
  std::ofstream(foreign, std::ios::binary) << "店铺名称\n甲店\n";
  const std::string current = Bytes(store);
  for (const auto& [file, reason] : std::vector<std::pair<fs::path, std::string>>{
           {truncated, kDamagedText}, {foreign, kNotSqliteText}}) {
    const CliResult r = Cli({"restore", file.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(std::string(kRestoreRefusedText) + reason), std::string::npos) << r.err;
    EXPECT_EQ(Bytes(store), current);
    EXPECT_FALSE(fs::exists(dir_ / "sj.db.before-restore"));
  }

  // While an update has sj.db open, a restore is refused; once it has ended, it goes through.
  pace_ms_ = 1000;
  auto update = StartCli({"update"});
  ASSERT_NE(update, nullptr);
  // The restore runs only after the update reports its store connection, so the refusal is
  // certain.
  ASSERT_TRUE(WaitUntil(
      [&] { return update->ErrSoFar().find("本地数据库连接成功") != std::string::npos; }, 30s));
  const CliResult busy = Cli({"restore", good.string()});
  EXPECT_EQ(busy.exit_code, 1);
  EXPECT_NE(busy.err.find(kStoreInUseText), std::string::npos) << busy.err;
  update->Signal(SIGINT);
  // 130 is 128 plus SIGINT's number 2.
  EXPECT_EQ(update->Wait(30s).exit_code, 130);
  const std::string before_restore = Bytes(store);

  const CliResult done = Cli({"restore", good.string()});
  ASSERT_EQ(done.exit_code, 0) << done.err;
  // The restored store is byte-for-byte the backup, and the displaced store is kept whole beside
  // it.
  EXPECT_EQ(Bytes(store), good_bytes);
  EXPECT_EQ(Bytes(dir_ / "sj.db.before-restore"), before_restore);
  EXPECT_EQ(Cli({"shops"}).exit_code, 0);
}

}  // namespace
}  // namespace qinghe::testing
