// The window's "代理": the address is checked and kept without its password, the password goes
// to the secret store, and at the next start every marketplace request of the window — through
// the embedded browser or the direct transport — goes through the proxy with its credentials.
// A proxy that is set but cannot be used sends nothing rather than ask without it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "app/alerts/keychain_secret_store.h"
#include "app/colour_button.h"
#include "app/lists/list_table_model.h"
#include "app/lists/shop_name_box.h"
#include "app/main_window.h"
#include "app/network/proxy_dialog.h"
#include "app/network/proxy_setting.h"
#include "app/network/window_transport.h"
#include "app/program.h"
#include "app/store_writer.h"
#include "browser/window_under_test.h"
#include "notify/proxy_secret.h"
#include "notify/secret_store.h"
#include "store/empty_store.h"
#include "store/settings_store.h"
#include "store/sqlite_store.h"
#include "support/gui/gui_test_util.h"
#include "support/market_sim.h"
#include "web_proxy/loopback_proxy.h"
#include "workflows/workflows.h"

namespace qinghe {
namespace {

using test::Q;
using test::SpinUntil;

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The dialog's rules, on a secret file of the test's own.
class ProxySettingTest : public ::testing::Test {
 protected:
  std::filesystem::path Folder() const { return dir_.path().toStdString(); }
  std::filesystem::path SecretFile() const { return Folder() / std::string(kSecretFileName); }

  QTemporaryDir dir_;
  FileSecretStore secrets_{SecretFile()};
};

TEST_F(ProxySettingTest, KeepsTheAddressWithoutItsPasswordAndThePasswordInTheSecretStore) {
  struct Case {
    const char* address;
    const char* password;
    const char* stored;         // the setting's text; null: refused
    const char* kept_password;  // in the secret store afterwards; null: none
  };
  const Case cases[] = {
      {"http://bob@127.0.0.1:8080", "pw1", "http://bob@127.0.0.1:8080", "pw1"},
      // A password written in the address counts as typed in the field, and never stays in it.
      {" http://bob:pw2@127.0.0.1:8080 ", "", "http://bob@127.0.0.1:8080", "pw2"},
      // An empty field keeps the password kept before.
      {"socks5://bob@proxy.example:1080", "", "socks5://bob@proxy.example:1080", "pw2"},
      // A user whose name needs escaping reads back as the same user.
      {"http://a%40b@127.0.0.1:3128", "pw3", "http://a%40b@127.0.0.1:3128", "pw3"},
      // No user: no password is kept.
      {"http://127.0.0.1:3128", "", "http://127.0.0.1:3128", nullptr},
      {"http://127.0.0.1:3128", "stray", nullptr, nullptr},
      {"notaurl", "", nullptr, nullptr},
      {"ftp://127.0.0.1:21", "", nullptr, nullptr},
      {"http://127.0.0.1", "", nullptr, nullptr},
      // Empty: no proxy, no password.
      {"http://bob@127.0.0.1:8080", "pw4", "http://bob@127.0.0.1:8080", "pw4"},
      {"  ", "", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::optional<std::string> before =
        secrets_.Read(kProxySecretChannel, kProxyPasswordField);
    std::string error;
    const std::optional<ProxyChange> change =
        ChangeProxySetting(c.address, c.password, secrets_, &error);
    if (c.stored == nullptr) {
      ASSERT_FALSE(change);
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(secrets_.Read(kProxySecretChannel, kProxyPasswordField), before);
      continue;
    }
    ASSERT_TRUE(change) << error;
    EXPECT_EQ(change->stored, c.stored);
    EXPECT_EQ(change->stored.find("pw"), std::string::npos);
    EXPECT_EQ(change->log_line.find("pw"), std::string::npos);
    const std::optional<std::string> kept = secrets_.Read(kProxySecretChannel, kProxyPasswordField);
    EXPECT_EQ(kept.has_value(), c.kept_password != nullptr);
    if (kept && c.kept_password != nullptr) {
      EXPECT_EQ(*kept, c.kept_password);
    }

    // What a start reads back from the setting is the proxy that was saved, password and all.
    const RunProxy run = ProxyOfSetting(change->stored, secrets_);
    EXPECT_TRUE(run.unusable.empty()) << run.unusable;
    EXPECT_EQ(run.proxy.has_value(), *c.stored != '\0');
    if (run.proxy && c.kept_password != nullptr) {
      EXPECT_EQ(run.proxy->password, c.kept_password);
    }
  }
}

TEST_F(ProxySettingTest, AProxyThatCannotBeUsedIsSaidAndNeverDroppedSilently) {
  // A stored address that is not one.
  RunProxy run = ProxyOfSetting(std::string("notaurl"), secrets_);
  EXPECT_FALSE(run.proxy);
  EXPECT_NE(run.unusable.find("notaurl"), std::string::npos) << run.unusable;

  // A damaged secret file: the password cannot be read, and none is written over the file.
  { std::ofstream(SecretFile()) << "{ not json"; }
  run = ProxyOfSetting(std::string("http://bob@127.0.0.1:8080"), secrets_);
  EXPECT_FALSE(run.proxy);
  EXPECT_NE(run.unusable.find(SecretFile().string()), std::string::npos) << run.unusable;
  std::string error;
  EXPECT_FALSE(ChangeProxySetting("http://bob@127.0.0.1:8080", "pw", secrets_, &error));
  EXPECT_NE(error.find(SecretFile().string()), std::string::npos) << error;
  EXPECT_EQ(FileText(SecretFile()), "{ not json");

  // The start-up lines: the reason and that nothing is sent; the socks5 user in the browser.
  const std::vector<std::string> lines = ProxyStartLines(run, true);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NE(lines[0].find("本次不发出市场请求"), std::string::npos);
  ProxyAddress socks;
  socks.scheme = "socks5";
  socks.host = "127.0.0.1";
  socks.port = 1080;
  socks.user = "bob";
  EXPECT_EQ(ProxyStartLines({socks, {}}, true).size(), 2U);
  EXPECT_EQ(ProxyStartLines({socks, {}}, false).size(), 1U);
}

// The window against the simulator behind a proxy that demands credentials.
class WindowProxyTest : public testing::MarketSimSuite<WindowProxyTest> {
 public:
  static std::vector<std::string> SimArgs() {
    return {"--seed", "7", "--shops", "1", "--items", "4", "--no-specials"};
  }

 protected:
  static constexpr const char* kPassword = "pr0xy-s3cret";

  std::filesystem::path Folder() const { return dir_->path().toStdString(); }

  // Keeps `address` as the window's proxy setting and the password in the secret file, as a
  // save in the dialog on a desktop without a keychain leaves them.
  void KeepProxySetting(const std::string& address) {
    SqliteStore db;
    ASSERT_TRUE(OpenLocalStore(db, Folder() / "sj.db"));
    ASSERT_TRUE(db.WriteSetting(kProxySettingKey, address));
    FileSecretStore secrets(Folder() / std::string(kSecretFileName));
    ASSERT_TRUE(secrets.Write(kProxySecretChannel, kProxyPasswordField, kPassword));
  }

  void Start(ProgramContext& context, bool direct) {
    test::StartWindow(context, dir_->path(), sim_->BaseUrl(), direct);
  }

  static bool Idle(const ProgramContext& context) { return test::WindowIdle(context); }

  // Adds the simulator's shop with the window's own button and updates it.
  static void AddAndUpdate(ProgramContext& context) {
    MainWindow& window = *context.window;
    ASSERT_TRUE(SpinUntil([&] { return Idle(context); }, 20000));
    window.ShopNames()->setPlainText(QString::fromStdString(sim_->Shop(0)["name"]));
    window.AddShopButton()->click();
    ASSERT_TRUE(SpinUntil([&] { return Idle(context); }, 60000))
        << window.LogBox()->toPlainText().toStdString();
    window.UpdateButton()->click();
    ASSERT_TRUE(SpinUntil([&] { return Idle(context); }, 60000))
        << window.LogBox()->toPlainText().toStdString();
  }

  // The simulator's requests other than pictures, which keep the direct transport.
  static int MarketRequests() {
    int count = 0;
    for (const auto& entry : sim_->Control().Log()) count += entry["kind"] != "picture";
    return count;
  }

  std::unique_ptr<QTemporaryDir> dir_ = std::make_unique<QTemporaryDir>();
};

TEST_F(WindowProxyTest, BothTransportsAskThroughTheSavedProxyWithItsPassword) {
  ASSERT_NE(sim_, nullptr);
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "直接连接" : "内置浏览器");
    dir_ = std::make_unique<QTemporaryDir>();  // a store without the shop
    testing::LoopbackProxy proxy;
    proxy.RequireCredentials("bob", kPassword);
    const std::string shown = "http://127.0.0.1:" + std::to_string(proxy.port());
    KeepProxySetting("http://bob@127.0.0.1:" + std::to_string(proxy.port()));
    ASSERT_TRUE(sim_->Control().ClearLog());

    ProgramContext context;
    Start(context, direct);
    AddAndUpdate(context);
    const std::string log = context.window->LogBox()->toPlainText().toStdString();
    EXPECT_NE(log.find("使用代理 " + shown), std::string::npos) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
    ASSERT_EQ(context.window->ShopList()->rowCount(), 1) << log;
    EXPECT_EQ(log.find("获取数据失败"), std::string::npos) << log;

    // Every marketplace request the simulator saw came through the proxy.
    EXPECT_GT(proxy.carried(), 3);
    EXPECT_EQ(proxy.carried(), MarketRequests()) << log;
  }
}

TEST_F(WindowProxyTest, AProxySetButUnusableSendsNothing) {
  ASSERT_NE(sim_, nullptr);
  KeepProxySetting("http://bob@127.0.0.1:" + std::to_string(testing::ClosedPort()) + "/path");
  ASSERT_TRUE(sim_->Control().ClearLog());
  ProgramContext context;
  Start(context, true);
  AddAndUpdate(context);
  const std::string log = context.window->LogBox()->toPlainText().toStdString();
  EXPECT_NE(log.find("代理设置不可用"), std::string::npos) << log;
  EXPECT_NE(log.find("本次不发出市场请求"), std::string::npos) << log;
  EXPECT_EQ(context.window->ShopList()->rowCount(), 0) << log;
  EXPECT_EQ(MarketRequests(), 0) << log;
}

TEST_F(WindowProxyTest, TheDialogChecksTheAddressAndKeepsThePasswordOutOfTheStore) {
  ASSERT_NE(sim_, nullptr);
  ProgramContext context;
  Start(context, true);
  MainWindow& window = *context.window;
  auto* button = window.findChild<QPushButton*>(QStringLiteral("代理按钮"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), Q("代理"));
  EXPECT_EQ(button->parentWidget(), window.MonitorControlRow());

  button->click();
  auto* dialog = window.findChild<ProxyDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SpinUntil([&] { return dialog->isVisible(); }));
  auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("代理地址"));
  auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("代理密码"));
  auto* problem = dialog->findChild<QLabel*>(QStringLiteral("代理提示"));
  ASSERT_TRUE(address && password && problem);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);

  // Not an address: the dialog stays open and says why; nothing is kept.
  address->setText(QStringLiteral("notaurl"));
  dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
  ASSERT_TRUE(SpinUntil([&] { return !problem->text().isEmpty(); }));
  EXPECT_TRUE(problem->text().contains(Q("notaurl")));
  EXPECT_TRUE(dialog->isVisible());

  address->setText(QStringLiteral("http://bob@127.0.0.1:3128"));
  password->setText(QString::fromUtf8(kPassword));
  dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
  ASSERT_TRUE(SpinUntil([&] { return !dialog->isVisible(); }));
  ASSERT_TRUE(SpinUntil([&] { return StoreWriter::Of(window).Idle(); }));
  EXPECT_EQ(context.db.ReadSetting(kProxySettingKey), "http://bob@127.0.0.1:3128");
  EXPECT_TRUE(
      window.LogBox()->toPlainText().contains(Q("代理：http://127.0.0.1:3128（重新启动后生效）")));
  EXPECT_FALSE(window.LogBox()->toPlainText().contains(QString::fromUtf8(kPassword)));

  // The password is in the secret store (the keychain, or the owner-only file when no keychain
  // answers), never in sj.db.
  KeychainSecretStore secrets(Folder() / std::string(kSecretFileName));
  EXPECT_EQ(secrets.Read(kProxySecretChannel, kProxyPasswordField), kPassword);
  context.db.Close();
  EXPECT_EQ(FileText(Folder() / "sj.db").find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace qinghe
