// The whole program against the simulated marketplace when the gateway pushes back: a security
// check met by an update opens the verification window on the simulator's punish page, and
// passing it there (a click on the page's button, in the real embedded browser) lets the
// paused run finish; closing the window ends the run. A timed update that meets refusals puts
// no box on the screen. A successful login is logged with the account's nick.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "app/colour_button.h"
#include "app/extras/auto_update_timer.h"
#include "app/extras/tray_notifier.h"
#include "app/login/login_web_browser.h"
#include "app/login/login_wiring.h"
#include "app/login/verification_window.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/program.h"
#include "base/date_time.h"
#include "login_sim.h"
#include "market/mtop_get.h"
#include "store/result_set.h"
#include "store/store.h"
#include "web/browser_identity.h"
#include "workflows/workflows.h"

namespace qinghe::testing {
namespace {

constexpr int kWaitMs = 60000;  // bound of every wait for the browser or a run

QString Q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

class GatewayWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoginSim::Start(); }
  static void TearDownTestSuite() { LoginSim::Stop(); }

  void SetUp() override {
    LoginSim::Reset();
    ProgramOptions options;
    options.direct_connection = true;
    options.data_dir = dir_.path();
    options.market_url = QString::fromStdString(LoginSim::Base());
    context_.pacing_ms = 0;
    QString error;
    ASSERT_TRUE(PrepareProgram(context_, options, &error)) << error.toStdString();
    OnMainWindowCreated(context_);
    ASSERT_FALSE(FetchMtopToken(context_.session, LoginSim::Hosts()).empty());
    // The start-up refresh logs its end, then enables 加载按钮2 again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return LogHas("刷新监控店铺数据完毕") &&
                 context_.window->RefreshListButton()->isEnabled();
        },
        kWaitMs));
  }
  void TearDown() override { ProgramExit(context_); }

  bool LogHas(const char* text) const {
    return context_.window->LogBox()->toPlainText().contains(Q(text));
  }
  std::string LogText() const { return context_.window->LogBox()->toPlainText().toStdString(); }

  // Stores the first `n` shops of the data set as monitored.
  std::vector<nlohmann::json> StoreShops(int n) {
    const nlohmann::json dataset = LoginSim::Control().Dataset();
    std::vector<nlohmann::json> shops;
    for (const auto& shop : dataset["shops"]) {
      if (shop["special"] != "" || static_cast<int>(shops.size()) == n) continue;
      const auto text = [&](const char* key) { return shop[key].get<std::string>(); };
      EXPECT_TRUE(context_.db.InsertShop(text("name"), text("area"), text("totalSold"), text("id"),
                                         text("logo"), FullTimestamp(DateTime::Now())));
      shops.push_back(shop);
    }
    const int refreshes =
        static_cast<int>(context_.window->LogBox()->toPlainText().count(Q("刷新监控店铺数据完毕")));
    context_.window->RefreshListButton()->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return context_.window->LogBox()->toPlainText().count(Q("刷新监控店铺数据完毕")) >
                     refreshes &&
                 context_.window->RefreshListButton()->isEnabled();
        },
        kWaitMs));
    return shops;
  }

  std::int64_t Scalar(const std::string& sql) {
    ResultSet rows = context_.db.LocalFile()->Db().Query(sql);
    return rows.Next() ? std::stoll(rows.ReadText(1)) : -1;
  }

  bool UpdateIdle() const {
    return context_.window->UpdateButton()->text() == Q("更新数据") &&
           context_.workflows != nullptr && !context_.workflows->IsRunning(WorkerKind::kUpdate);
  }

  static VerificationWindow* OpenVerificationWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* window = qobject_cast<VerificationWindow*>(widget); window && window->isVisible())
        return window;
    }
    return nullptr;
  }

  QTemporaryDir dir_;
  ProgramContext context_;
};

TEST_F(GatewayWindowTest, AnUpdatePausesForTheCheckAndGoesOnOnceItIsPassed) {
  // One shop: after a check the next shop would wait a real back-off.
  const std::vector<nlohmann::json> shops = StoreShops(1);
  std::size_t items = 0;
  for (const auto& shop : shops) items += shop["items"].size();
  // A check after a few calls, bound to the browser that passes it.
  ASSERT_TRUE(LoginSim::Control().AddFault("challenge-ua"));
  ASSERT_TRUE(LoginSim::Control().AddFault("challenge", std::nullopt, "", 1, 4));
  AutoUpdateTimer* timer = context_.window->findChild<AutoUpdateTimer*>();
  ASSERT_NE(timer, nullptr);

  context_.window->UpdateButton()->click();
  VerificationWindow* window = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (window = OpenVerificationWindow()) != nullptr; }, kWaitMs))
      << LogText();
  EXPECT_EQ(window->windowTitle(), Q("请完成安全验证"));
  EXPECT_TRUE(LogHas("需要安全验证，暂停获取")) << LogText();
  // The timer leaves the desk alone while the check waits.
  EXPECT_FALSE(timer->Tick());

  // The punish page loads in the embedded browser; the user presses its button.
  QPointer<VerificationWindow> open_window = window;
  auto& browser = static_cast<WebLoginBrowser&>(window->Browser());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return open_window == nullptr || browser.Page()->title() == QStringLiteral("验证码拦截");
      },
      kWaitMs));
  ASSERT_NE(open_window, nullptr) << LogText();
  bool pressed = false;
  browser.Page()->runJavaScript(QStringLiteral("(function(){var b=document.getElementById('pass');"
                                               "if(!b)return false;b.click();return true;})()"),
                                [&](const QVariant& done) { pressed = done.toBool(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return pressed; }, kWaitMs));

  ASSERT_TRUE(QTest::qWaitFor([&] { return UpdateIdle(); }, kWaitMs)) << LogText();
  EXPECT_EQ(OpenVerificationWindow(), nullptr);
  EXPECT_TRUE(LogHas("安全验证已通过，继续获取")) << LogText();
  EXPECT_FALSE(context_.window->Messages().ShownTexts().contains(Q("获取数据异常终止")));
  // Every item once, each with its details.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM dpjk_cp"), static_cast<std::int64_t>(items));
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT itemId) FROM dpjk_cp"), static_cast<std::int64_t>(items));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM dpjk_cp WHERE priceText IS NULL"), 0);

  // One browser: the punish page, the pass and every gateway call came with one User-Agent,
  // and the gateway calls with a marketplace page as their Referer.
  std::set<std::string> agents;
  for (const auto& entry : LoginSim::Control().Log()) {
    const std::string kind = entry["kind"];
    if (kind != "list" && kind != "details" && kind != "punish" && kind != "token") continue;
    for (const auto& header : entry["headers"]) {
      if (header[0] == "User-Agent") agents.insert(header[1]);
      if (header[0] == "Referer" && (kind == "list" || kind == "details")) {
        EXPECT_EQ(header[1], kGatewayReferer);
      }
    }
  }
  EXPECT_EQ(agents, std::set<std::string>{BrowserUserAgent()});
}

TEST_F(GatewayWindowTest, ClosingTheVerificationWindowEndsTheRun) {
  StoreShops(1);
  ASSERT_TRUE(LoginSim::Control().AddFault("challenge", std::nullopt, "", 1, 2));
  context_.window->Messages().QueueAnswer(MessageAnswer::kOk);

  context_.window->UpdateButton()->click();
  VerificationWindow* window = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (window = OpenVerificationWindow()) != nullptr; }, kWaitMs));
  window->close();

  ASSERT_TRUE(QTest::qWaitFor([&] { return UpdateIdle(); }, kWaitMs)) << LogText();
  EXPECT_TRUE(context_.window->Messages().ShownTexts().contains(Q("获取数据异常终止")));
  EXPECT_TRUE(LogHas("安全验证未通过")) << LogText();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM dpjk_dp WHERE sxtime IS NOT NULL AND sxtime != ''"), 0);
}

TEST_F(GatewayWindowTest, ATimedUpdateThatIsRefusedPutsNoBoxOnTheScreen) {
  StoreShops(1);
  ASSERT_TRUE(LoginSim::Control().AddFault("session-expired"));
  AutoUpdateTimer* timer = context_.window->findChild<AutoUpdateTimer*>();
  TrayNotifier* notifier = context_.window->findChild<TrayNotifier*>();
  ASSERT_NE(timer, nullptr);
  ASSERT_NE(notifier, nullptr);
  QStringList notices;
  QObject::connect(notifier, &TrayNotifier::notified,
                   [&](const QString& text) { notices.push_back(text); });

  ASSERT_TRUE(timer->Tick());
  ASSERT_TRUE(QTest::qWaitFor([&] { return UpdateIdle() && notices.size() >= 2; }, kWaitMs))
      << LogText();
  // What a user-started run shows in boxes went to the log and the tray instead.
  EXPECT_TRUE(context_.window->Messages().ShownTexts().isEmpty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(notices.contains(Q("请登陆淘宝账号")))
      << notices.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(notices.contains(Q("获取数据异常终止")));
  EXPECT_TRUE(LogHas("信息：请登陆淘宝账号")) << LogText();
}

TEST(LoginSucceededLineTest, NamesTheNickAndNoOtherCookie) {
  struct Case {
    const char* cookies;
    const char* line;
  };
  const Case cases[] = {
      {"cookie2=secret1; _nk_=%E9%9D%92%E7%A6%BE%E6%B5%8B%E8%AF%95; sgcookie=secret2",
       "登陆成功，账号：青禾测试"},
      {"tracknick=shop%20owner; _m_h5_tk=abc_123", "登陆成功，账号：shop owner"},
      {"cookie2=secret1; _m_h5_tk=abc_123", "登陆成功"},
      {"", "登陆成功"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoginSucceededLine(c.cookies), Q(c.line)) << c.cookies;
  }
}

}  // namespace
}  // namespace qinghe::testing
