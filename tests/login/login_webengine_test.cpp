// The login through the real embedded browser against the simulated marketplace: the login page
// loads, the form is submitted, the browser reaches the account page, the window takes the
// browser's cookies (HttpOnly ones included) and the token, and closes. Nothing of the login
// reaches the log, stderr or a file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "app/login_profile.h"
#include "app/login_web_browser.h"
#include "app/login_window.h"
#include "app/login_wiring.h"
#include "app/main_window.h"
#include "login_sim.h"
#include "login_test_env.h"
#include "market/item_details.h"
#include "market/market_context.h"
#include "market/mtop_get.h"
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
    EXPECT_TRUE(MtopGet(context, kItemDetailsCall, ItemDetailsData(item), item).ok);
  }

  Session session_;
};

TEST_F(LoginWebEngineTest, LoginThroughTheLoginButton) {
  MainWindow main_window;
  main_window.show();
  LoginLauncher* launcher = WireLoginButton(main_window, session_, LoginSim::Hosts());

  LoginWindow* seen = nullptr;
  QString title;
  QSize size;
  QRect view_place;
  QString view_name;
  QString address_at_token;
  int result = -1;
  FormSubmitter submitter;
  QTimer driver;
  driver.setInterval(50);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* window = qobject_cast<LoginWindow*>(QApplication::activeModalWidget());
    if (window == nullptr) return;
    if (seen != window) {
      seen = window;
      title = window->windowTitle();
      size = window->size();
      if (QWidget* view = window->Browser().View()) {
        view_place = view->geometry();
        view_name = view->objectName();
      }
      QObject::connect(window, &LoginWindow::tokenCallFinished, window, [&, window](bool got) {
        if (got) address_at_token = window->Browser().Address().toString();
      });
      QObject::connect(window, &QDialog::finished, [&](int code) { result = code; });
    }
    submitter.Poll(*window);
  });
  // A login that never ends is given up: the window is closed so the click returns.
  QTimer::singleShot(kWaitMs, [] {
    if (auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget())) window->reject();
  });
  driver.start();
  main_window.LoginButton()->click();  // modal: returns when the login window has closed
  driver.stop();

  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(title, QStringLiteral("请登陆你的淘宝账号"));
  EXPECT_EQ(size, QSize(389, 603));
  EXPECT_EQ(view_name, QStringLiteral("超文本浏览框1"));
  EXPECT_EQ(view_place, QRect(7, 8, 368, 552));
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(address_at_token.contains(QStringLiteral("mytaobao.html")))
      << address_at_token.toStdString();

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

}  // namespace
}  // namespace qinghe::testing
