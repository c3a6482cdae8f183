// Channel settings in sj.db with their secrets kept apart, sent-marks, and the jobs of an
// update run and a digest.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>
#include <sstream>

#include "base/clock.h"
#include "base/date_time.h"
#include "notify/alert_sender.h"
#include "notify/notify_dispatcher.h"
#include "notify/notify_settings.h"
#include "notify_fixtures.h"
#include "report/table_export.h"
#include "robot_receiver.h"
#include "store/alert_ledger.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/settings_store.h"
#include "store/sqlite_store.h"

namespace qinghe {
namespace {

using test::TestChannel;

constexpr std::chrono::seconds kWait{10};
// Each test searches files, logs and exports for these distinctive strings; apart from the secret
// file, none of them may turn up anywhere.
constexpr const char* kPlantedKey = "PLANTED-robot-key-5f3e9c";
constexpr const char* kPlantedSecret = "SECplanted-signing-77aa";
constexpr const char* kPlantedPassword = "planted-mail-pass-0c1d";

// Reads the file in binary mode, so the raw bytes of the database and its side files are searched
// exactly as stored.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets its own folder, named by process id and test name, so concurrent runs and
// separate tests never share an sj.db; removing the folder first clears anything a crashed earlier
// run left behind.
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
  // The store is closed before the folder is removed, so no open handle remains on sj.db or its
  // side files.
  void TearDown() override {
    db_.Close();
    std::filesystem::remove_all(folder_);
  }

  // The item id is 5000 plus `i`, so `i` = 1 gives "5001", the id later tests look up; the shop
  // name gets the "店" prefix, which is why a payload shows "店s2" for shop "s2". The last argument
  // is the time the item counts as stored, and the digest test picks its day by it.
  void StoreItem(int i, const std::string& shop, const std::string& now) {
    ASSERT_TRUE(InsertNewItem(db_, std::to_string(5000 + i), "//img/x.jpg", "店" + shop, shop,
                              "新品 " + std::to_string(i), "2026-12-13 08:00:00", "59.00", now));
  }

  // Builds two channels that between them hold all three planted strings: one has the key inside
  // its URL plus a signing secret, and the mail channel has the password. The keyword filter and
  // digest hour are set too, so the round-trip equality check also covers fields that are not
  // secret.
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
  SqliteStore db_;
};

// Saving splits the config: the channel name lands in the settings row under `kNotifyChannelsKey`,
// while the secrets go to a separate file with mode 0600. Loading merges the two parts back into a
// config equal to the one saved.
TEST_F(NotifyStoreTest, SecretsStayOutOfSjDbAndInAnOwnerOnlyFile) {
  FileSecretStore secrets(folder_ / kSecretFileName);
  const NotifyConfig config = PlantedConfig();
  std::string error;
  ASSERT_TRUE(SaveNotifyConfig(db_, secrets, config, &error)) << error;

  EXPECT_EQ(LoadNotifyConfig(db_, secrets), config);
  const std::string stored = db_.ReadSetting(kNotifyChannelsKey).value_or("");
  EXPECT_NE(stored.find("钉钉群"), std::string::npos);

  struct stat info {};
  ASSERT_EQ(::stat(secrets.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(FileText(secrets.Path()).find(kPlantedPassword), std::string::npos);

  // Neither the settings table nor anything else in the file (journal included) holds them.
  db_.Close();
  // The store is closed first, so its journal or other side files are settled before every file in
  // the folder except the secret file is scanned.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    if (entry.path() == secrets.Path()) continue;
    const std::string bytes = FileText(entry.path());
    for (const char* planted : {kPlantedKey, kPlantedSecret, kPlantedPassword}) {
      EXPECT_EQ(bytes.find(planted), std::string::npos) << entry.path() << " holds " << planted;
    }
  }
}

// The file is created with mode 0644 and holds only "{}"; reading it through a store that has a
// note callback narrows the mode and reports this, and the read itself finds nothing for the
// channel.
TEST_F(NotifyStoreTest, FileWithWiderModeIsNarrowedAndRemovedChannelsForgotten) {
  FileSecretStore secrets(folder_ / kSecretFileName);
  { std::ofstream(secrets.Path()) << "{}"; }
  ::chmod(secrets.Path().c_str(), 0644);
  std::string noted;
  // A second store on the same path, whose callback keeps the last line it reported.
  FileSecretStore noting(secrets.Path(), [&noted](const std::string& line) { noted = line; });
  EXPECT_FALSE(noting.Read("钉钉群", "url"));
  EXPECT_NE(noted.find("已改为仅本人可读写"), std::string::npos) << noted;

  NotifyConfig config = PlantedConfig();
  ASSERT_TRUE(SaveNotifyConfig(db_, secrets, config, nullptr));
  struct stat info {};
  ASSERT_EQ(::stat(secrets.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  config.channels.erase(config.channels.begin());  // the DingTalk channel goes
  // Saving without the removed channel drops that channel's entries from the secret file and keeps
  // the mail password, which belongs to the channel that stays.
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
  // The answer is HTTP 200 with an error body that echoes the key. The log has to show the error
  // code 300005 without the text that carries the key.
  test::RobotReceiver receiver;
  receiver.SetDefault({200, std::string(R"({"errcode":300005,"errmsg":"token is not exist: )") +
                                kPlantedKey + "\"}"});
  ChannelConfig ding = TestChannel(
      ChannelKind::kDingTalk, receiver.Url(std::string("/robot/send?access_token=") + kPlantedKey));
  ding.secret = kPlantedSecret;
  // A webhook whose URL also contains the key and whose delivery is expected to fail; with a
  // single attempt it fails once, and the log names the channel by "不通" only.
  ChannelConfig unreachable = TestChannel(
      ChannelKind::kWebhook, std::string("http://127.0.0.1:1/hook/") + kPlantedKey, "不通");
  unreachable.attempts = 1;

  // The log callback may run on the dispatcher's own threads, so appends are serialized. The inner
  // block destroys the dispatcher before `log` is read.
  std::mutex lines_mutex;
  std::string log;
  {
    NotifyDispatcher dispatcher(&db_, [&](const std::string& line) {
      std::lock_guard lock(lines_mutex);
      log += line + "\n";
    });
    ASSERT_TRUE(db_.StartAlertChannels({ding.name, unreachable.name}, nullptr));
    StoreItem(1, "s1", "2026-12-13 09:00:00");
    // Both channels go into one job, so a single run has to handle the error answer and the failed
    // delivery together.
    dispatcher.Submit(NewItemsJob({ding, unreachable}, std::string(kDefaultItemPage)));
    ASSERT_TRUE(dispatcher.WaitIdle(kWait));
  }
  EXPECT_NE(log.find("错误码 300005"), std::string::npos) << log;
  EXPECT_NE(log.find("不通"), std::string::npos) << log;
  for (const char* planted : {kPlantedKey, kPlantedSecret}) {
    EXPECT_EQ(log.find(planted), std::string::npos) << log;
  }

  // The export carries only the item's id and title, and the check is that the key is absent from
  // the written file.
  const std::filesystem::path exported = folder_ / "items.csv";
  const std::optional<ItemRecord> item = db_.FindItem("5001");
  ASSERT_TRUE(item);
  ExportTable table;
  table.header = {"id", "title"};
  table.rows.push_back({item->item_id, item->title});
  ASSERT_TRUE(ExportTableToFile(table, exported, ExportFormat::kCsv, nullptr));
  EXPECT_EQ(FileText(exported).find(kPlantedKey), std::string::npos);
}

// What a receiver got, by alert id and by item id.
struct Received {
  std::set<std::string> alert_ids;
  std::map<std::string, int> items;  // item id -> messages (distinct alert ids) holding it
  std::size_t requests = 0;
};

// `items` counts distinct alert ids per item, not requests. If item 5001 is in two requests with
// the same id it counts 1, and with two different ids it counts 2. `requests` counts every
// request, so retries under one id raise it without raising `items`.
Received Count(const std::vector<test::ReceivedRequest>& requests) {
  Received out;
  std::map<std::string, std::set<std::string>> seen;
  for (const test::ReceivedRequest& r : requests) {
    ++out.requests;
    const nlohmann::json body = nlohmann::json::parse(r.body);
    const std::string id = body.value("alert_id", "");
    out.alert_ids.insert(id);
    for (const nlohmann::json& item : body["items"]) seen[item["id"]].insert(id);
  }
  for (const auto& [item, ids] : seen) out.items[item] = static_cast<int>(ids.size());
  return out;
}

// `Pass` runs one new-items send against the given store, or the fixture's own store by default.
// The lock is held for the whole send, so two `Pass` calls never overlap; the concurrent test
// therefore calls `SendNewItems` directly for its second sender.
class LedgerSendTest : public NotifyStoreTest {
 protected:
  ChannelResult Pass(const ChannelConfig& channel, Store* db = nullptr) {
    std::lock_guard lock(log_mutex_);
    return SendNewItems(db ? *db : db_, channel, kDefaultItemPage, {},
                        [this](const std::string& line) { log_ += line + "\n"; });
  }
  test::RobotReceiver receiver_;
  std::mutex log_mutex_;
  std::string log_;
};

// Two queued 500 answers fail the first two runs, the third gets the default 200 and sends both
// items, and the fourth finds nothing new. That makes 3 requests, all under one alert id starting
// "qh-r-" and ending "-1".
TEST_F(LedgerSendTest, AFailedAlertIsRetriedByALaterRunWithTheSameIds) {
  ChannelConfig hook = TestChannel(ChannelKind::kWebhook, receiver_.Url("/hook"), "hook");
  hook.attempts = 1;
  hook.retry_after_ms = 0;
  ASSERT_TRUE(db_.StartAlertChannels({hook.name}, nullptr));
  StoreItem(1, "s1", "2026-12-13 09:00:00");
  StoreItem(2, "s2", "2026-12-13 09:00:01");

  receiver_.Queue({{500, ""}, {500, ""}});
  EXPECT_FALSE(Pass(hook).ok);
  EXPECT_FALSE(Pass(hook).ok);
  const ChannelResult sent = Pass(hook);
  EXPECT_TRUE(sent.ok) << log_;
  EXPECT_EQ(sent.items, 2u);
  EXPECT_EQ(Pass(hook).items, 0u) << "nothing new";
  const Received got = Count(receiver_.Requests());
  EXPECT_EQ(got.requests, 3u);
  ASSERT_EQ(got.alert_ids.size(), 1u) << "every try carries the same id";
  EXPECT_TRUE(got.alert_ids.begin()->starts_with("qh-r-")) << *got.alert_ids.begin();
  EXPECT_TRUE(got.alert_ids.begin()->ends_with("-1"));
  EXPECT_EQ(got.items, (std::map<std::string, int>{{"5001", 1}, {"5002", 1}}));
  const nlohmann::json body = nlohmann::json::parse(receiver_.Requests().back().body);
  EXPECT_EQ(body["items"][1]["shop"], "店s2");
  EXPECT_EQ(body["items"][1]["url"], "https://item.taobao.com/item.htm?id=5002");

  // With a back-off between runs, a run in the meantime holds the channel back and says so.
  hook.retry_after_ms = 60000;
  // The 60 s back-off now applies: item 3 fails once with a 500, and the next run returns ok
  // without sending anything, so the request count stays at 4 (3 earlier plus the failed one).
  // Clearing the log first lets the hold-back line be checked alone.
  StoreItem(3, "s1", "2026-12-13 09:00:02");
  receiver_.Queue({{500, ""}});
  EXPECT_FALSE(Pass(hook).ok);
  log_.clear();
  EXPECT_TRUE(Pass(hook).ok);
  EXPECT_EQ(receiver_.Requests().size(), 4u);
  // 60 s, or 59 when the clock's second turned in between.
  EXPECT_NE(log_.find("通知「hook」(webhook)：上次发送失败（HTTP 500），"), std::string::npos)
      << log_;
  EXPECT_NE(log_.find(" 秒后再试，本次暂缓"), std::string::npos) << log_;
}

// Two senders on one sj.db at once (two connections, as two processes have): each item goes
// out once.
TEST_F(LedgerSendTest, TwoSendersAtOnceSendEachItemOnce) {
  // The thread sends through `other` while the main thread sends through `db_`, with 30 items in
  // play. Afterwards `other` sends 3 more items, so 33 items each have to appear under exactly one
  // alert id. Equal request and id counts show that no id went out twice.
  const ChannelConfig hook = TestChannel(ChannelKind::kWebhook, receiver_.Url("/hook"), "hook");
  ASSERT_TRUE(db_.StartAlertChannels({hook.name}, nullptr));
  for (int i = 1; i <= 30; ++i) StoreItem(i, "s" + std::to_string(i % 3), "2026-12-13 09:00:00");
  SqliteStore other;
  ASSERT_TRUE(other.Open(folder_ / "sj.db"));
  std::string other_log;
  std::thread second([&] {
    SendNewItems(other, hook, kDefaultItemPage, {},
                 [&other_log](const std::string& line) { other_log += line + "\n"; });
  });
  Pass(hook);
  second.join();
  for (int i = 31; i <= 33; ++i) StoreItem(i, "s1", "2026-12-13 09:00:00");
  Pass(hook, &other);
  const Received got = Count(receiver_.Requests());
  ASSERT_EQ(got.items.size(), 33u) << log_ << other_log;
  for (const auto& [item, messages] : got.items) EXPECT_EQ(messages, 1) << item;
  EXPECT_EQ(got.requests, got.alert_ids.size());
}

// A receiver slower than the time-out: every try reaches it, none is answered in time. The
// alert is reported as maybe delivered, not failed, and is not sent again by the next run.
TEST_F(LedgerSendTest, AnUnansweredMessageIsMaybeDelivered) {
  // With a 300 ms timeout, 2 attempts and a receiver that never answers, both tries arrive, yet
  // the result is ok with `maybe_delivered` set. After the hangs are released, the next run with
  // normal answers sends nothing, so the count stays at 2.
  ChannelConfig hook = TestChannel(ChannelKind::kWebhook, receiver_.Url("/hook"), "慢");
  hook.timeout_ms = 300;
  hook.attempts = 2;
  receiver_.SetDefault({.hang = true});
  ASSERT_TRUE(db_.StartAlertChannels({hook.name}, nullptr));
  StoreItem(1, "s1", "2026-12-13 09:00:00");
  const ChannelResult result = Pass(hook);
  receiver_.ReleaseHangs();
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.maybe_delivered);
  EXPECT_NE(log_.find("通知「慢」(webhook)：可能已送达"), std::string::npos) << log_;
  const Received got = Count(receiver_.Requests());
  EXPECT_EQ(got.requests, 2u);
  EXPECT_EQ(got.alert_ids.size(), 1u);
  receiver_.SetDefault({});
  EXPECT_EQ(Pass(hook).items, 0u);
  EXPECT_EQ(receiver_.Requests().size(), 2u);
}

// The message went out, but sj.db is locked by another program when the sender marks it: a
// loud failure naming the channel and the reason, and the next run sends it again under the
// same id, so the receiver keeps it once.
TEST_F(LedgerSendTest, AMarkThatCannotBeWrittenIsLoudAndTheNextRunRepeatsTheSameId) {
  // The ledger's leases run on a clock this test moves.
  FixedClock clock(SystemClock().Now());
  // The ledger's leases are read from this fixed clock, so advancing it by 3600 s lets the claim
  // lapse without waiting.
  db_.UseClock(clock);
  ChannelConfig hook = TestChannel(ChannelKind::kWebhook, receiver_.Url("/hook"), "hook");
  hook.timeout_ms = 500;
  hook.attempts = 1;
  hook.retry_after_ms = 0;
  ASSERT_TRUE(db_.StartAlertChannels({hook.name}, nullptr));
  StoreItem(1, "s1", "2026-12-13 09:00:00");
  // The single try hangs until the 500 ms timeout. During that time another connection holds an
  // exclusive lock, so the sender cannot write its mark afterwards.
  receiver_.Queue({{.hang = true}});

  ChannelResult locked_out;
  std::thread sender([&] { locked_out = Pass(hook); });
  // Waiting for the request makes sure the lock is taken after the sender claimed the batch and
  // sent it, not before.
  ASSERT_TRUE(receiver_.WaitForRequests(1, kWait));
  SqliteStore other;
  ASSERT_TRUE(other.Open(folder_ / "sj.db"));
  ASSERT_TRUE(other.Db().Execute("BEGIN EXCLUSIVE"));
  sender.join();
  ASSERT_TRUE(other.Db().Execute("COMMIT"));
  receiver_.ReleaseHangs();
  EXPECT_FALSE(locked_out.ok);
  EXPECT_NE(log_.find("通知「hook」(webhook)：已发送，但提醒记录无法写入（"), std::string::npos)
      << log_;

  // The sender's claim holds until its lease lapses; a run an hour later takes the batch over.
  clock.AdvanceSeconds(3600);
  // The run an hour later takes over the lapsed claim and resends under the same id: 2 requests, 1
  // id, and item 5001 counted once.
  const ChannelResult later = Pass(hook);
  EXPECT_TRUE(later.ok) << log_;
  const Received got = Count(receiver_.Requests());
  EXPECT_EQ(got.requests, 2u);
  EXPECT_EQ(got.alert_ids.size(), 1u);
  EXPECT_EQ(got.items, (std::map<std::string, int>{{"5001", 1}}));
}

// Item 1 (08:00 on 12-13) goes into the first day's digest on both channels. Item 2 (23:00 on
// 12-13) comes after that digest, and item 3 belongs to 12-14. The 12-14 digest therefore lists 2
// items, 1 of them late, and repeating it sends nothing. That gives 4 requests in the order hook
// day 1, robot day 1, hook day 2, robot day 2.
TEST_F(LedgerSendTest, TheDigestListsTheDayAndNotesTheLateItemsOfTheDayBefore) {
  const ChannelConfig hook = TestChannel(ChannelKind::kWebhook, receiver_.Url("/hook"), "hook");
  const ChannelConfig robot = TestChannel(ChannelKind::kWeCom, receiver_.Url("/wecom"), "群");
  StoreItem(1, "s1", "2026-12-13 08:00:00");
  for (const ChannelConfig& c : {hook, robot}) {
    EXPECT_TRUE(SendDigest(db_, c, "2026-12-13", kDefaultItemPage, {}, nullptr).ok);
  }
  StoreItem(2, "s1", "2026-12-13 23:00:00");  // after the day's digest
  StoreItem(3, "s2", "2026-12-14 09:00:00");
  for (const ChannelConfig& c : {hook, robot}) {
    EXPECT_TRUE(SendDigest(db_, c, "2026-12-14", kDefaultItemPage, {}, nullptr).ok);
    EXPECT_TRUE(SendDigest(db_, c, "2026-12-14", kDefaultItemPage, {}, nullptr).ok);  // once
  }
  const auto requests = receiver_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  const nlohmann::json day2 = nlohmann::json::parse(requests[2].body);
  EXPECT_EQ(day2["event"], "daily_digest");
  EXPECT_EQ(day2["late_items"], 1);
  EXPECT_EQ(day2["items"].size(), 2u);
  // Only item 3 belongs to 12-14 itself, so the text counts 1 shop and 1 item, and notes item 2
  // separately as late.
  const std::string text =
      nlohmann::json::parse(requests[3].body)["markdown"]["content"].get<std::string>();
  EXPECT_NE(text.find("今日上新汇总（2026-12-14）：1 家店铺上新 1 件宝贝"), std::string::npos)
      << text;
  EXPECT_NE(text.find("另有 1 件为昨日汇总后上新"), std::string::npos) << text;
  EXPECT_NE(text.find("消息编号：qh-d-"), std::string::npos) << text;

  // The first argument is the configured hour and -1 is never due. Otherwise the digest is due
  // once the current hour reaches that hour: 9 is not due at 8, but is due at 9 and at 22.
  EXPECT_FALSE(DigestDue(-1, 23));
  EXPECT_FALSE(DigestDue(9, 8));
  EXPECT_TRUE(DigestDue(9, 9));
  EXPECT_TRUE(DigestDue(9, 22));
}

// The file is cut off mid-string. Loading reports the path and "已损坏", saving refuses with an error
// naming the path, and the damaged bytes stay exactly as they were.
TEST_F(NotifyStoreTest, ADamagedSecretFileIsAnErrorNamingItAndIsNeverOverwritten) {
  FileSecretStore secrets(folder_ / kSecretFileName);
  std::string error;
  ASSERT_TRUE(SaveNotifyConfig(db_, secrets, PlantedConfig(), &error)) << error;
  { std::ofstream(secrets.Path(), std::ios::trunc) << "{\"钉钉群\": {\"url\": \"cut"; }
  const std::string damaged = FileText(secrets.Path());

  std::string problem;
  const NotifyConfig loaded = LoadNotifyConfig(db_, secrets, &problem);
  EXPECT_NE(problem.find(secrets.Path().string()), std::string::npos) << problem;
  EXPECT_NE(problem.find("已损坏"), std::string::npos) << problem;
  EXPECT_FALSE(SaveNotifyConfig(db_, secrets, loaded, &error));
  EXPECT_NE(error.find(secrets.Path().string()), std::string::npos) << error;
  EXPECT_EQ(FileText(secrets.Path()), damaged);
}

}  // namespace
}  // namespace qinghe
