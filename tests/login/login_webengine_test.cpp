// The login through the real embedded browser against the simulated marketplace: the login page
// loads, the form is submitted, the browser reaches the account page, the window takes the
// browser's cookies (HttpOnly ones included) and the token, and closes. Nothing of the login
// reaches the log, stderr or a file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "app/login/login_profile.h"
#include "app/login/login_web_browser.h"
#include "app/login/login_window.h"
#include "app/login/login_wiring.h"
#include "app/main_window.h"
#include "app/program.h"
#include "login_sim.h"
#include "login_test_env.h"
#include "market/item_details.h"
#include "market/market_context.h"
#include "market/mtop_get.h"
#include "web/http_object_request.h"
#include "web/session.h"

namespace qinghe::testing {
namespace {

constexpr int kWaitMs = 60000;  // bound of every wait for the browser

// Fills the simulator's login form and submits it; true when the form was there.
const QString kSubmitLogin = QStringLiteral(
    "(function() {"
    "  var form = document.getElementById('login-form');"
    "  if (!form) return false;"
    "  document.getElementById('fm-login-id').value = '青禾测试';"
    "  document.getElementById('fm-login-password').value = 'pw-1234';"
    "  form.submit();"
    "  return true;"
    "})()");

// Submits the login form once the login page has loaded. Call it until it returns true.
class FormSubmitter {
 public:
  bool Poll(LoginWindow& window) {
    if (submitted_) return true;
    auto& browser = static_cast<WebLoginBrowser&>(window.Browser());
    if (in_flight_ || browser.Address().path() != QStringLiteral("/login.htm")) return false;
    in_flight_ = true;
    browser.Page()->runJavaScript(kSubmitLogin, [this](const QVariant& done) {
      in_flight_ = false;
      submitted_ = done.toBool();
    });
    return false;
  }

 private:
  bool in_flight_ = false;
  bool submitted_ = false;
};

// What a login through 加载按钮3 showed.
struct ButtonLogin {
  bool opened = false;
  QString title;
  QSize size;
  QRect view_place;
  QString view_name;
  QString address_at_token;  // the browser's address when the token call brought a token
  int result = -1;           // how the login window ended
};

// Clicks 加载按钮3 and logs in with the login window that opens; returns when it has closed.
ButtonLogin LoginThroughTheButton(MainWindow& main_window) {
  ButtonLogin seen;
  LoginWindow* current = nullptr;
  FormSubmitter submitter;
  QTimer driver;
  driver.setInterval(50);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* window = qobject_cast<LoginWindow*>(QApplication::activeModalWidget());
    if (window == nullptr) return;
    if (current != window) {
      current = window;
      seen.opened = true;
      seen.title = window->windowTitle();
      seen.size = window->size();
      if (QWidget* view = window->Browser().View()) {
        seen.view_place = view->geometry();
        seen.view_name = view->objectName();
      }
      QObject::connect(window, &LoginWindow::tokenCallFinished, window, [&, window](bool got) {
        if (got) seen.address_at_token = window->Browser().Address().toString();
      });
      QObject::connect(window, &QDialog::finished, [&](int code) { seen.result = code; });
    }
    submitter.Poll(*window);
  });
  // A login that never ends is given up: the window is closed so the click returns.
  QTimer give_up;
  give_up.setSingleShot(true);
  QObject::connect(&give_up, &QTimer::timeout, [] {
    if (auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget())) window->reject();
  });
  give_up.start(kWaitMs);
  driver.start();
  main_window.LoginButton()->click();  // modal: returns when the login window has closed
  return seen;
}

const BrowserCookie* FindCookie(const std::vector<BrowserCookie>& cookies, std::string_view name) {
  for (const BrowserCookie& cookie : cookies) {
    if (cookie.name == name) return &cookie;
  }
  return nullptr;
}

class LoginWebEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoginSim::Start(); }
  static void TearDownTestSuite() { LoginSim::Stop(); }
  void SetUp() override { LoginSim::Reset(); }

  void ExpectSignedCallAccepted() {
    const std::string item =
        LoginSim::Control().Dataset()["shops"][0]["items"][0]["itemId"].get<std::string>();
    MarketContext context;
    context.endpoints = LoginSim::Hosts();
    context.session = &session_;
    EXPECT_TRUE(MtopGet(context, kItemDetailsCall, ItemDetailsData(item), item).ok());
  }

  Session session_;
};

TEST_F(LoginWebEngineTest, LoginThroughTheLoginButton) {
  MainWindow main_window;
  main_window.show();
  LoginLauncher* launcher = WireLoginButton(main_window, session_, LoginSim::Hosts());

  const ButtonLogin seen = LoginThroughTheButton(main_window);

  ASSERT_TRUE(seen.opened);
  EXPECT_EQ(seen.title, QStringLiteral("请登陆你的淘宝账号"));
  EXPECT_EQ(seen.size, QSize(389, 603));
  EXPECT_EQ(seen.view_name, QStringLiteral("超文本浏览框1"));
  EXPECT_EQ(seen.view_place, QRect(7, 8, 368, 552));
  EXPECT_EQ(seen.result, QDialog::Accepted);
  EXPECT_TRUE(seen.address_at_token.contains(QStringLiteral("mytaobao.html")))
      << seen.address_at_token.toStdString();

  const Session::Snapshot login = session_.Get();
  EXPECT_TRUE(std::regex_match(login.token, std::regex("[0-9a-f]{32}"))) << login.token;
  const std::vector<BrowserCookie>& jar = launcher->Profile().Cookies();
  const BrowserCookie* cookie2 = FindCookie(jar, "cookie2");
  const BrowserCookie* sgcookie = FindCookie(jar, "sgcookie");
  ASSERT_NE(cookie2, nullptr);
  ASSERT_NE(sgcookie, nullptr);
  EXPECT_TRUE(cookie2->http_only);
  EXPECT_NE(login.cookies.find("cookie2=" + cookie2->value), std::string::npos) << login.cookies;
  EXPECT_NE(login.cookies.find("sgcookie=" + sgcookie->value), std::string::npos);
  EXPECT_NE(login.cookies.find("_m_h5_tk=" + login.token + "_"), std::string::npos);

  ExpectSignedCallAccepted();

  // The login stays inside the program. The scan is shown to see what reaches stderr first.
  QTest::qWait(200);
  std::fputs("qinghe-capture-check\n", stderr);
  std::fflush(stderr);
  ASSERT_FALSE(FilesContaining(TestHome(), "qinghe-capture-check").empty());
  for (const std::string& secret : {login.token, cookie2->value, sgcookie->value}) {
    ASSERT_FALSE(secret.empty());
    EXPECT_FALSE(main_window.LogBox()->toPlainText().contains(QString::fromStdString(secret)));
    EXPECT_TRUE(FilesContaining(TestHome(), secret).empty()) << secret;
  }
}

TEST_F(LoginWebEngineTest, WithoutATokenTheWindowStaysAndGoesBackToTheAccountPages) {
  ASSERT_TRUE(LoginSim::Control().AddFault("no-token-cookie", std::nullopt, "", 1));
  LoginProfile profile;
  auto window = std::make_unique<LoginWindow>(std::make_unique<WebLoginBrowser>(profile), session_,
                                              LoginSim::Hosts());
  window->show();

  QSignalSpy token_calls(window.get(), &LoginWindow::tokenCallFinished);
  FormSubmitter submitter;
  bool visible_after_failure = false;
  QObject::connect(window.get(), &LoginWindow::tokenCallFinished, [&](bool got) {
    if (!got) visible_after_failure = window->isVisible();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return submitter.Poll(*window); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return token_calls.size() >= 2; }, kWaitMs));

  EXPECT_FALSE(token_calls[0][0].toBool());
  EXPECT_TRUE(visible_after_failure);
  EXPECT_TRUE(token_calls[1][0].toBool());
  EXPECT_FALSE(window->isVisible());
  // After the failed call the window went to the first account page, which the simulator sends
  // on to the second.
  bool first_page_after_failure = false;
  int token_seen = 0;
  for (const auto& entry : LoginSim::Control().Log()) {
    if (entry["kind"] == "token") ++token_seen;
    if (token_seen == 1 && entry["path"] == "/mytaobao/index.html") first_page_after_failure = true;
  }
  EXPECT_TRUE(first_page_after_failure);
  ExpectSignedCallAccepted();
}

TEST(LoginDemoTest, TheDemoLogsInAgainstItsOwnSimulator) {
  QTemporaryDir data;
  ProgramOptions options;
  options.direct_connection = true;
  options.demo = true;
  options.data_dir = data.path();
  ProgramContext context;
  QString error;
  ASSERT_TRUE(PrepareProgram(context, options, &error)) << error.toStdString();
  ASSERT_TRUE(context.market_url.startsWith(QStringLiteral("http://127.0.0.1:")));
  OnMainWindowCreated(context);
  context.window->show();

  const ButtonLogin seen = LoginThroughTheButton(*context.window);
  EXPECT_EQ(seen.result, QDialog::Accepted);
  EXPECT_TRUE(std::regex_match(context.session.MtopToken(), std::regex("[0-9a-f]{32}")));

  // A call signed with this login is accepted by the demo's marketplace.
  HttpObjectParams dataset_request;
  dataset_request.url = context.market_url.toStdString() + "/__sim/dataset";
  const nlohmann::json dataset =
      nlohmann::json::parse(HttpObjectRequest(dataset_request).body, nullptr, false);
  ASSERT_TRUE(dataset.contains("shops"));
  const std::string item = dataset["shops"][0]["items"][0]["itemId"].get<std::string>();
  MarketContext market;
  market.endpoints = EndpointsFor(context.market_url);
  market.session = &context.session;
  EXPECT_TRUE(MtopGet(market, kItemDetailsCall, ItemDetailsData(item), item).ok());
  ProgramExit(context);
}

}  // namespace
}  // namespace qinghe::testing
