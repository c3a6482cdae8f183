// Channel settings in sj.db with their secrets kept apart, sent-marks, and the jobs of an
// update run and a digest.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "notify/notify_dispatcher.h"
#include "notify/notify_settings.h"
#include "notify/run_items.h"
#include "notify/sent_marks.h"
#include "notify_fixtures.h"
#include "report/new_item_summary.h"
#include "report/table_export.h"
#include "robot_receiver.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/local_db.h"
#include "store/settings_store.h"

namespace qinghe {
namespace {

using test::TestChannel;

constexpr std::chrono::seconds kWait{10};
constexpr const char* kPlantedKey = "PLANTED-robot-key-5f3e9c";
constexpr const char* kPlantedSecret = "SECplanted-signing-77aa";
constexpr const char* kPlantedPassword = "planted-mail-pass-0c1d";

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class NotifyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("qinghe-notify-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(OpenLocalStore(db_, folder_ / "sj.db"));
  }
  void TearDown() override {
    db_.Close();
    std::filesystem::remove_all(folder_);
  }

  void StoreItem(int i, const std::string& shop, const std::string& now) {
    ASSERT_TRUE(InsertNewItem(db_, std::to_string(5000 + i), "//img/x.jpg", "店" + shop, shop,
                              "新品 " + std::to_string(i), "2026-12-13 08:00:00", "59.00", now));
  }

  NotifyConfig PlantedConfig() const {
    NotifyConfig config;
    config.digest_hour = 8;
    ChannelConfig ding = TestChannel(
        ChannelKind::kDingTalk,
        std::string("https://oapi.dingtalk.com/robot/send?access_token=") + kPlantedKey, "钉钉群");
    ding.secret = kPlantedSecret;
    ding.filter.keywords = {"裙"};
    ChannelConfig mail = TestChannel(ChannelKind::kEmail, "", "邮件");
    mail.smtp_host = "smtp.example.com";
    mail.username = "u@example.com";
    mail.password = kPlantedPassword;
    mail.mail_from = "u@example.com";
    mail.mail_to = {"t@example.com"};
    config.channels = {ding, mail};
    return config;
  }

  std::filesystem::path folder_;
  LocalDb db_;
};

TEST_F(NotifyStoreTest, SecretsStayOutOfSjDbAndInAnOwnerOnlyFile) {
  FileSecretStore secrets(folder_ / kSecretFileName);
  const NotifyConfig config = PlantedConfig();
  std::string error;
  ASSERT_TRUE(SaveNotifyConfig(db_, secrets, config, &error)) << error;

  EXPECT_EQ(LoadNotifyConfig(db_, secrets), config);
  const std::string stored = ReadSetting(db_, kNotifyChannelsKey).value_or("");
  EXPECT_NE(stored.find("钉钉群"), std::string::npos);

  struct stat info {};
  ASSERT_EQ(::stat(secrets.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(FileText(secrets.Path()).find(kPlantedPassword), std::string::npos);

  // Neither the settings table nor anything else in the file (journal included) holds them.
  db_.Close();
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    if (entry.path() == secrets.Path()) continue;
    const std::string bytes = FileText(entry.path());
    for (const char* planted : {kPlantedKey, kPlantedSecret, kPlantedPassword}) {
      EXPECT_EQ(bytes.find(planted), std::string::npos) << entry.path() << " holds " << planted;
    }
  }
}

TEST_F(NotifyStoreTest, FileWithWiderModeIsNarrowedAndRemovedChannelsForgotten) {
  FileSecretStore secrets(folder_ / kSecretFileName);
  { std::ofstream(secrets.Path()) << "{}"; }
  ::chmod(secrets.Path().c_str(), 0644);

  NotifyConfig config = PlantedConfig();
  ASSERT_TRUE(SaveNotifyConfig(db_, secrets, config, nullptr));
  struct stat info {};
  ASSERT_EQ(::stat(secrets.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  config.channels.erase(config.channels.begin());  // the DingTalk channel goes
  ASSERT_TRUE(SaveNotifyConfig(db_, secrets, config, nullptr));
  const std::string text = FileText(secrets.Path());
  EXPECT_EQ(text.find(kPlantedKey), std::string::npos);
  EXPECT_EQ(text.find(kPlantedSecret), std::string::npos);
  EXPECT_NE(text.find(kPlantedPassword), std::string::npos);
  EXPECT_EQ(LoadNotifyConfig(db_, secrets).channels.size(), 1u);
}

// A robot that echoes its key in the error message, and a failure naming the address: the
// log lines hold no secret, nor does an export of the items.
TEST_F(NotifyStoreTest, NoSecretReachesTheLogOrAnExport) {
  test::RobotReceiver receiver;
  receiver.SetDefault({200, std::string(R"({"errcode":300005,"errmsg":"token is not exist: )") +
                                kPlantedKey + "\"}"});
  ChannelConfig ding = TestChannel(
      ChannelKind::kDingTalk, receiver.Url(std::string("/robot/send?access_token=") + kPlantedKey));
  ding.secret = kPlantedSecret;
  ChannelConfig unreachable = TestChannel(
      ChannelKind::kWebhook, std::string("http://127.0.0.1:1/hook/") + kPlantedKey, "不通");
  unreachable.attempts = 1;

  std::mutex lines_mutex;
  std::string log;
  {
    NotifyDispatcher dispatcher(&db_, [&](const std::string& line) {
      std::lock_guard lock(lines_mutex);
      log += line + "\n";
    });
    StoreItem(1, "s1", "2026-12-13 09:00:00");
    std::optional<NotifyJob> job = UpdateRunJob(db_, 0, {ding, unreachable}, kDefaultItemPage);
    ASSERT_TRUE(job);
    dispatcher.Submit(*job);
    ASSERT_TRUE(dispatcher.WaitIdle(kWait));
  }
  EXPECT_NE(log.find("错误码 300005"), std::string::npos) << log;
  EXPECT_NE(log.find("不通"), std::string::npos) << log;
  for (const char* planted : {kPlantedKey, kPlantedSecret}) {
    EXPECT_EQ(log.find(planted), std::string::npos) << log;
  }

  const std::filesystem::path exported = folder_ / "items.csv";
  const std::optional<std::vector<NotifyItem>> items =
      ReadItemsInRows(db_, 0, 100, kDefaultItemPage);
  ASSERT_TRUE(items);
  ExportTable table;
  table.header = {"id", "title"};
  for (const NotifyItem& item : *items) table.rows.push_back({item.item_id, item.title});
  ASSERT_TRUE(ExportTableToFile(table, exported, ExportFormat::kCsv, nullptr));
  EXPECT_EQ(FileText(exported).find(kPlantedKey), std::string::npos);
}

TEST_F(NotifyStoreTest, SameRunIsSentOncePerChannelAndAFailureMayBeRetried) {
  test::RobotReceiver receiver;
  const std::optional<std::int64_t> before = LastItemRowId(db_);
  ASSERT_TRUE(before);
  StoreItem(1, "s1", "2026-12-13 09:00:00");
  StoreItem(2, "s2", "2026-12-13 09:00:01");

  const ChannelConfig channel = TestChannel(ChannelKind::kWeCom, receiver.Url("/send"));
  NotifyDispatcher dispatcher(&db_, nullptr);
  std::optional<NotifyJob> job = UpdateRunJob(db_, *before, {channel}, kDefaultItemPage);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->run_key, "run:" + std::to_string(*before) + "-" + std::to_string(*before + 2));
  ASSERT_EQ(job->batch.items.size(), 2u);
  EXPECT_EQ(job->batch.items[1].shop_name, "店s2");
  EXPECT_EQ(job->batch.items[1].url, "https://item.taobao.com/item.htm?id=5002");

  receiver.Queue({{500, ""}, {500, ""}});  // both tries of the first send fail
  dispatcher.Submit(*job);
  ASSERT_TRUE(dispatcher.WaitIdle(kWait));
  EXPECT_FALSE(WasSent(db_, job->run_key, channel.name));
  dispatcher.Submit(*job);  // e.g. the window and qinghe-cli both follow the run
  dispatcher.Submit(*job);
  ASSERT_TRUE(dispatcher.WaitIdle(kWait));
  EXPECT_TRUE(WasSent(db_, job->run_key, channel.name));
  EXPECT_EQ(receiver.Requests().size(), 3u);  // two failed tries, then one message

  // A run that stored nothing has no job.
  EXPECT_FALSE(UpdateRunJob(db_, *before + 2, {channel}, kDefaultItemPage));
}

TEST_F(NotifyStoreTest, DigestTakesTheItemsFirstSeenThatDay) {
  StoreItem(1, "s1", "2026-12-12 23:59:59");
  StoreItem(2, "s1", "2026-12-13 00:00:00");
  StoreItem(3, "s2", "2026-12-13 18:30:00");
  StoreItem(4, "s2", "2026-12-14 00:00:00");
  const ChannelConfig channel = TestChannel(ChannelKind::kWeCom, "http://127.0.0.1:1/x");
  const std::optional<NotifyJob> job = DigestJob(db_, "2026-12-13", {channel}, kDefaultItemPage);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->run_key, "digest:2026-12-13");
  EXPECT_EQ(job->batch.kind, BatchKind::kDigest);
  ASSERT_EQ(job->batch.items.size(), 2u);
  EXPECT_EQ(job->batch.items[0].item_id, "5002");
  EXPECT_EQ(job->batch.items[1].item_id, "5003");

  ChannelConfig off = channel;
  off.enabled = false;
  EXPECT_FALSE(DigestJob(db_, "2026-12-13", {off}, kDefaultItemPage));
  EXPECT_FALSE(DigestJob(db_, "2026-12-15", {channel}, kDefaultItemPage));

  EXPECT_FALSE(DigestDue(-1, 23));
  EXPECT_FALSE(DigestDue(9, 8));
  EXPECT_TRUE(DigestDue(9, 9));
  EXPECT_TRUE(DigestDue(9, 22));
}

}  // namespace
}  // namespace qinghe
