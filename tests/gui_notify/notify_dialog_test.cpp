// The "通知设置" dialog: channels added and edited in the form, "发送测试消息" against a loopback
// robot, saving (secrets apart from sj.db), and the alert of an update run from the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>

#include "app/alerts/notify_settings_dialog.h"
#include "app/alerts/notify_wiring.h"
#include "app/extras/tray_notifier.h"
#include "app/main_window.h"
#include "notify/notify_settings.h"
#include "robot_receiver.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/settings_store.h"
#include "store/sqlite_store.h"
#include "support/gui/gui_test_util.h"

namespace qinghe {
namespace {

using test::Find;
using test::SpinUntil;

// A recognizable string placed in each robot address; the tests search the shown result, the log,
// the settings row and the raw database file for it, so it must only ever reach the robot.
constexpr const char* kPlantedKey = "PLANTEDguiKey77f1e2d3";

// Each test gets a fresh folder holding sj.db with one shop (id s1), a main window and the
// notification center installed on it, with the keychain off so secrets go to a file in that
// folder.
class NotifyDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    folder_ = dir_.path().toStdString();
    ASSERT_TRUE(OpenLocalStore(db_, folder_ / "sj.db"));
    // Shop s1 is the one the dialog's shop filter lists and the one every inserted item below
    // belongs to.
    ASSERT_TRUE(db_.InsertShop("青禾女装", "杭州", "100", "s1", "//logo", "2026-12-13 08:00:00"));
    window_ = std::make_unique<MainWindow>();
    NotifyWiringOptions options;
    // With the keychain off, secrets are kept in the file kSecretFileName inside folder_, which
    // the tests read back through FileSecretStore.
    options.use_keychain = false;
    center_ = InstallNotifications(*window_, db_, folder_, nullptr, options);
  }
  void TearDown() override {
    // The window goes first so nothing it owns can still reach db_ once the store is closed.
    window_.reset();
    db_.Close();
  }

  // Clicks "通知设置"; the dialog opens once the shops and channels have been read.
  NotifySettingsDialog* Open() {
    center_->SettingsButton()->click();
    NotifySettingsDialog* dialog = nullptr;
    // The SpinUntil result is ignored: if the dialog never shows, null is returned and the
    // caller's ASSERT_NE stops the test.
    test::SpinUntil([&] {
      dialog = window_->findChild<NotifySettingsDialog*>(QStringLiteral("通知设置"));
      return dialog != nullptr;
    });
    return dialog;
  }

  QTemporaryDir dir_;
  std::filesystem::path folder_;
  SqliteStore db_;
  std::unique_ptr<MainWindow> window_;
  NotifyCenter* center_ = nullptr;
};

TEST_F(NotifyDialogTest, TestButtonSendsToTheChannelAsFilledIn) {
  test::RobotReceiver receiver;
  NotifySettingsDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->TestButton()->isEnabled());  // no channel yet

  // Adding a channel appends one entry and selects it, so the form below edits that entry and its
  // new name shows in the list at once.
  dialog->AddButton()->click();
  ASSERT_EQ(dialog->ChannelList()->count(), 1);
  dialog->NameEdit()->setText(QStringLiteral("运营群"));
  EXPECT_EQ(dialog->ChannelList()->item(0)->text(), QStringLiteral("运营群"));
  dialog->KindBox()->setCurrentIndex(0);  // 企业微信
  dialog->UrlEdit()->setText(
      QString::fromStdString(receiver.Url(std::string("/send?key=") + kPlantedKey)));
  dialog->TestButton()->click();
  // The send runs in the background: the button is off while it runs and comes back on once the
  // result is shown.
  ASSERT_TRUE(SpinUntil([&] { return dialog->TestButton()->isEnabled(); }));
  EXPECT_EQ(dialog->TestResult()->text(), QStringLiteral("测试消息已发送"));
  ASSERT_EQ(receiver.Requests().size(), 1u);
  EXPECT_NE(receiver.Requests()[0].body.find("青禾测试消息"), std::string::npos);
  // The key in the query string reaches the robot unchanged.
  EXPECT_EQ(receiver.Requests()[0].query.at("key"), kPlantedKey);

  // A robot refusing the message: its error code is shown, without the key.
  receiver.SetDefault({200, R"({"errcode":93000,"errmsg":"invalid webhook url"})"});
  dialog->TestButton()->click();
  ASSERT_TRUE(SpinUntil([&] { return dialog->TestButton()->isEnabled(); }));
  EXPECT_TRUE(dialog->TestResult()->text().contains(QStringLiteral("错误码 93000")))
      << dialog->TestResult()->text().toStdString();
  // The robot's error text is shown, but the address with its key is not.
  EXPECT_FALSE(dialog->TestResult()->text().contains(QString::fromUtf8(kPlantedKey)));

  // An address that is not http(s) is caught before anything is sent.
  dialog->UrlEdit()->setText(QStringLiteral("ftp://x"));
  dialog->TestButton()->click();
  EXPECT_TRUE(dialog->TestResult()->text().startsWith(QStringLiteral("设置不完整")));
  // Still two requests: the ftp address is refused by the dialog without sending.
  EXPECT_EQ(receiver.Requests().size(), 2u);
  dialog->reject();
}

TEST_F(NotifyDialogTest, SavedChannelsKeepSecretsOutOfSjDbAndReachTheNextRun) {
  test::RobotReceiver receiver;
  NotifySettingsDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  dialog->AddButton()->click();
  dialog->NameEdit()->setText(QStringLiteral("钉钉群"));
  dialog->KindBox()->setCurrentIndex(1);  // 钉钉
  dialog->UrlEdit()->setText(
      QString::fromStdString(receiver.Url(std::string("/robot/send?access_token=") + kPlantedKey)));
  dialog->SecretEdit()->setText(QStringLiteral("SECgui-signing"));
  // The full-width comma separates keywords; after saving this text becomes two keywords.
  dialog->KeywordEdit()->setText(QStringLiteral("连衣裙，半身裙"));
  auto* shops = Find<QListWidget>(dialog, "筛选店铺");
  ASSERT_EQ(shops->count(), 1);
  // Checking the only listed shop limits the channel to shop s1.
  shops->item(0)->setCheckState(Qt::Checked);
  dialog->DigestBox()->setChecked(true);
  dialog->DigestHour()->setValue(20);
  Find<QPushButton>(dialog, "保存通知设置")->click();
  // Saving closes the dialog, so its disappearance marks the save as finished.
  ASSERT_TRUE(SpinUntil([&] { return !dialog->isVisible(); }));

  // A new secret store over the same file proves the secret was written there, not only held by
  // the dialog.
  FileSecretStore secrets(folder_ / kSecretFileName);
  const NotifyConfig saved = LoadNotifyConfig(db_, secrets);
  ASSERT_EQ(saved.channels.size(), 1u);
  const ChannelConfig& channel = saved.channels[0];
  EXPECT_EQ(channel.kind, ChannelKind::kDingTalk);
  EXPECT_EQ(channel.secret, "SECgui-signing");
  EXPECT_EQ(channel.filter.keywords, (std::vector<std::string>{"连衣裙", "半身裙"}));
  EXPECT_EQ(channel.filter.shop_ids, std::vector<std::string>{"s1"});
  EXPECT_EQ(saved.digest_hour, 20);
  // The channel list kept in sj.db's settings must not contain the key; value_or("") lets a
  // missing row pass as well.
  EXPECT_EQ(db_.ReadSetting(kNotifyChannelsKey).value_or("").find(kPlantedKey), std::string::npos);

  // An update run that stored two items, one matching the keywords: one message with it.
  ASSERT_TRUE(InsertNewItem(db_, "7001", "//p", "青禾女装", "s1", "法式连衣裙",
                            "2026-12-13 09:00:00", "199.00", "2026-12-13 09:00:00"));
  ASSERT_TRUE(InsertNewItem(db_, "7002", "//p", "青禾女装", "s1", "针织开衫", "2026-12-13 09:00:00",
                            "99.00", "2026-12-13 09:00:01"));
  // Ending the run sends the items stored since; only 7001's title contains a keyword, so one
  // message with id=7001 is expected and 7002 is filtered out.
  center_->OnRunEnded(0);
  ASSERT_TRUE(receiver.WaitForRequests(1, std::chrono::seconds(10)));
  const test::ReceivedRequest request = receiver.Requests()[0];
  // The channel has a signing secret, so its request carries a non-empty sign parameter.
  EXPECT_FALSE(request.query.at("sign").empty());
  EXPECT_NE(request.body.find("id=7001"), std::string::npos);
  EXPECT_EQ(request.body.find("id=7002"), std::string::npos);
  QPlainTextEdit* log = window_->LogBox();
  // The log line naming the channel appears after the send; only then are its counts checked.
  ASSERT_TRUE(SpinUntil([&] { return log->toPlainText().contains(QStringLiteral("钉钉群")); }));
  EXPECT_TRUE(log->toPlainText().contains(QStringLiteral("已发送 1 条消息，1 件宝贝")));
  EXPECT_FALSE(log->toPlainText().contains(QString::fromUtf8(kPlantedKey)));

  // Another run that stored nothing: nothing more is sent.
  center_->OnRunEnded(0);
  // Waiting for the center to be idle ensures a request from this run would already have arrived
  // before the count is checked.
  ASSERT_TRUE(center_->WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(receiver.Requests().size(), 1u);

  // sj.db itself never holds the key.
  db_.Close();
  std::ifstream in(folder_ / "sj.db", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str().find(kPlantedKey), std::string::npos);
}

TEST_F(NotifyDialogTest, DigestIsSentOnceADayFromItsHour) {
  test::RobotReceiver receiver;
  NotifyConfig config;
  config.digest_hour = 0;  // due all day
  ChannelConfig channel;
  channel.name = "汇总群";
  channel.kind = ChannelKind::kFeishu;
  channel.url = receiver.Url("/hook/digest");
  config.channels = {channel};
  FileSecretStore secrets(folder_ / kSecretFileName);
  // The config is saved straight to the store, without the dialog.
  ASSERT_TRUE(SaveNotifyConfig(db_, secrets, config, nullptr));
  // Every request is answered with a success reply.
  receiver.SetDefault({200, R"({"code":0,"msg":"success"})"});

  // Stamped with the current local time so the item falls on today's date for the digest.
  const std::string now =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  ASSERT_TRUE(InsertNewItem(db_, "8001", "//p", "青禾女装", "s1", "今日新品", now, "59.00", now));
  // The channels are read off the UI thread; the digest waits for them.
  center_->Load();
  // CheckDigest needs the channels read, so the test waits for Load to finish.
  ASSERT_TRUE(SpinUntil([&] { return center_->Loaded(); }));
  center_->CheckDigest();
  ASSERT_TRUE(center_->WaitIdle(std::chrono::seconds(10)));
  ASSERT_EQ(receiver.Requests().size(), 1u);
  EXPECT_NE(receiver.Requests()[0].body.find("今日上新汇总"), std::string::npos);
  EXPECT_NE(receiver.Requests()[0].body.find("id=8001"), std::string::npos);

  center_->CheckDigest();  // later the same day
  ASSERT_TRUE(center_->WaitIdle(std::chrono::seconds(10)));
  // Still one request: today's digest was already sent.
  EXPECT_EQ(receiver.Requests().size(), 1u);
}

// A run followed by the tray notifier (as after a click on 加载按钮1 or a timed update) sends
// the channels what is new to them when it ends.
TEST_F(NotifyDialogTest, RunFollowedByTheTrayNotifierIsAlerted) {
  test::RobotReceiver receiver;
  NotifyConfig config;
  ChannelConfig channel;
  channel.name = "hook";
  channel.kind = ChannelKind::kWebhook;
  channel.url = receiver.Url("/hook");
  config.channels = {channel};
  // Stored before the channel was set up: not new to it.
  ASSERT_TRUE(InsertNewItem(db_, "9000", "//p", "青禾女装", "s1", "旧宝贝", "2026-12-12 09:00:00",
                            "10.00", "2026-12-12 09:00:00"));
  FileSecretStore secrets(folder_ / kSecretFileName);
  ASSERT_TRUE(SaveNotifyConfig(db_, secrets, config, nullptr));

  // The tray gets stub callbacks (the first returns false, the second ignores its texts), so only
  // its run tracking is used.
  TrayNotifier tray(
      *window_, db_, [] { return false; }, [](const QString&, const QString&) {});
  NotifyWiringOptions options;
  options.use_keychain = false;
  // Passing the tray lets this center send alerts for the runs the tray follows.
  NotifyCenter* center = InstallNotifications(*window_, db_, folder_, &tray, options);
  tray.OnUpdateStarted();
  // The run start is read off the UI thread; 9001 must be stored after it is known, or it would
  // not count as new to the run.
  ASSERT_TRUE(SpinUntil([&] { return tray.KnowsRunStart(); }));
  ASSERT_TRUE(InsertNewItem(db_, "9001", "//p", "青禾女装", "s1", "新宝贝", "2026-12-13 09:00:00",
                            "20.00", "2026-12-13 09:00:00"));
  tray.OnUpdateEnded();
  // The channels arrive from a read off the UI thread, then the alert goes out.
  ASSERT_TRUE(SpinUntil([&] { return !receiver.Requests().empty(); }));
  ASSERT_TRUE(center->WaitIdle(std::chrono::seconds(10)));
  ASSERT_EQ(receiver.Requests().size(), 1u);
  const std::string body = receiver.Requests()[0].body;
  // The webhook body is JSON, so ids appear as "id":"…" pairs.
  EXPECT_NE(body.find("\"id\":\"9001\""), std::string::npos) << body;
  EXPECT_EQ(body.find("\"id\":\"9000\""), std::string::npos) << body;
}

// Writes docs/notify-settings.png when QINGHE_SCREENSHOT_DIR names a folder (make screenshots).
TEST_F(NotifyDialogTest, Screenshot) {
  const QString folder = qEnvironmentVariable("QINGHE_SCREENSHOT_DIR");
  // Without the folder the test only reports a skip.
  if (folder.isEmpty()) GTEST_SKIP() << "QINGHE_SCREENSHOT_DIR not set";
  NotifySettingsDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  dialog->AddButton()->click();
  dialog->NameEdit()->setText(QStringLiteral("运营群"));
  // The key is masked so the picture shows none.
  dialog->UrlEdit()->setText(
      QStringLiteral("https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=••••"));
  dialog->KeywordEdit()->setText(QStringLiteral("连衣裙, 半身裙"));
  dialog->AddButton()->click();
  dialog->NameEdit()->setText(QStringLiteral("钉钉值班群"));
  dialog->KindBox()->setCurrentIndex(1);
  // Selecting row 0 brings the first channel back into the form for the picture.
  dialog->ChannelList()->setCurrentRow(0);
  // The result is set directly, in green; no message is sent.
  dialog->TestResult()->setText(QStringLiteral("测试消息已发送"));
  dialog->TestResult()->setStyleSheet(QStringLiteral("color: #1a7f37"));
  dialog->DigestBox()->setChecked(true);
  dialog->DigestHour()->setValue(20);
  // Lets layout and styles settle before the dialog is grabbed.
  QApplication::processEvents();
  EXPECT_TRUE(dialog->grab().save(QDir(folder).filePath(QStringLiteral("notify-settings.png"))));
  dialog->reject();
}

}  // namespace
}  // namespace qinghe
