// The login window's flow with a scripted browser against the simulated gateway: which cookies
// become the session, when the token call runs, what the window does with its answer.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <regex>
#include <string>

#include "app/login/login_token_call.h"
#include "app/login/login_window.h"
#include "fake_login_browser.h"
#include "login_sim.h"
#include "market/item_details.h"
#include "market/market_context.h"
#include "market/mtop_get.h"
#include "web/session.h"

namespace qinghe::testing {
namespace {

constexpr int kWaitMs = 20000;  // bound of every wait for the simulator

bool IsToken(const std::string& text) {
  return std::regex_match(text, std::regex("[0-9a-f]{32}"));
}

class LoginFlowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoginSim::Start(); }
  static void TearDownTestSuite() { LoginSim::Stop(); }
  void SetUp() override { LoginSim::Reset(); }

  // A login window on a scripted browser; the window takes the browser.
  std::unique_ptr<LoginWindow> MakeWindow() {
    auto browser = std::make_unique<FakeLoginBrowser>();
    browser_ = browser.get();
    auto window = std::make_unique<LoginWindow>(std::move(browser), session_, LoginSim::Hosts());
    window->show();
    return window;
  }

  QUrl Page(const std::string& path) const {
    return QUrl(QString::fromStdString(LoginSim::Base() + path));
  }
  QUrl AccountPage() const { return Page("/mlapp/mytaobao.html"); }

  // Waits until the window's pending token call has ended; true when it brought a token.
  static bool WaitForTokenCall(LoginWindow& window) {
    QSignalSpy finished(&window, &LoginWindow::tokenCallFinished);
    EXPECT_TRUE(finished.wait(kWaitMs));
    return !finished.isEmpty() && finished.first().first().toBool();
  }

  Session session_;
  FakeLoginBrowser* browser_ = nullptr;
};

TEST_F(LoginFlowTest, EveryNavigationReplacesTheCookiesWithTheMobileSites) {
  session_.SetSessionCookies("stale=1");
  auto window = MakeWindow();
  ASSERT_EQ(browser_->requested.size(), 1u);
  EXPECT_EQ(browser_->requested[0], Page("/login.htm"));

  BrowserCookie secure = HostCookie("sec", "s");
  secure.secure = true;
  BrowserCookie other_site = HostCookie("other", "x");
  other_site.domain = "example.com";
  BrowserCookie deeper_path = HostCookie("deep", "y");
  deeper_path.path = "/mlapp";
  BrowserCookie expired = HostCookie("old", "z");
  expired.expires = 1;
  browser_->cookies = {HostCookie("cookie2", "abc", true),
                       HostCookie("t", "1"),
                       secure,
                       other_site,
                       deeper_path,
                       expired};

  browser_->Complete(Page("/login.htm"));
  // HttpOnly and Secure cookies are carried, each once; other sites, paths below "/" and expired
  // cookies are not.
  EXPECT_EQ(session_.SessionCookies(), "cookie2=abc; t=1; sec=s");
  EXPECT_FALSE(window->TokenCallPending());

  browser_->cookies.clear();
  browser_->Complete(Page("/mytaobao/index.html"));  // "mytaobao" alone is no account page
  EXPECT_EQ(session_.SessionCookies(), "");
  EXPECT_FALSE(window->TokenCallPending());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(LoginSim::Count("token"), 0);
}

TEST_F(LoginFlowTest, AnAccountPageBringsTheTokenAndClosesTheWindow) {
  auto window = MakeWindow();
  browser_->cookies = {HostCookie("cookie2", "abc", true), HostCookie("unb", "22", true)};
  browser_->Complete(AccountPage());
  EXPECT_TRUE(window->TokenCallPending());
  EXPECT_TRUE(WaitForTokenCall(*window));

  const Session::Snapshot login = session_.Get();
  EXPECT_TRUE(IsToken(login.token)) << login.token;
  EXPECT_NE(login.cookies.find("cookie2=abc"), std::string::npos);
  EXPECT_NE(login.cookies.find("_m_h5_tk=" + login.token + "_"), std::string::npos);
  EXPECT_NE(login.cookies.find("_m_h5_tk_enc="), std::string::npos);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), QDialog::Accepted);
  EXPECT_EQ(LoginSim::Count("token"), 1);

  // The gateway accepts a call signed with this login.
  const std::string item =
      LoginSim::Control().Dataset()["shops"][0]["items"][0]["itemId"].get<std::string>();
  MarketContext context;
  context.endpoints = LoginSim::Hosts();
  context.session = &session_;
  EXPECT_TRUE(MtopGet(context, kItemDetailsCall, ItemDetailsData(item), item).ok());
}

TEST_F(LoginFlowTest, WithoutATokenTheWindowVisitsBothAccountPagesAndTriesAgain) {
  ASSERT_TRUE(LoginSim::Control().AddFault("no-token-cookie", std::nullopt, "", 1));
  session_.SetMtopToken("0123456789abcdef0123456789abcdef");
  auto window = MakeWindow();
  browser_->cookies = {HostCookie("cookie2", "abc", true)};

  browser_->Complete(AccountPage());
  EXPECT_FALSE(WaitForTokenCall(*window));
  EXPECT_EQ(session_.MtopToken(), "");
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(browser_->requested.size(), 2u);
  EXPECT_EQ(browser_->requested[1], window->FirstAccountPageAddress());
  EXPECT_EQ(browser_->requested[1], Page("/mytaobao/index.html"));
  // The second page follows after the pause, while the window keeps handling events.
  EXPECT_TRUE(QTest::qWaitFor([&] { return browser_->requested.size() == 3; }, kWaitMs));
  EXPECT_EQ(browser_->requested[2], window->SecondAccountPageAddress());

  browser_->Complete(browser_->requested[1]);
  EXPECT_FALSE(window->TokenCallPending());
  browser_->Complete(browser_->requested[2]);
  EXPECT_TRUE(WaitForTokenCall(*window));
  EXPECT_TRUE(IsToken(session_.MtopToken()));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(LoginSim::Count("token"), 2);
}

TEST_F(LoginFlowTest, NavigationsWhileTheCallIsOutOnlyRefreshTheCookies) {
  auto window = MakeWindow();
  browser_->cookies = {HostCookie("cookie2", "abc", true)};
  browser_->Complete(AccountPage());
  ASSERT_TRUE(window->TokenCallPending());

  // The answer is applied on this thread, so it cannot land before these navigations.
  browser_->cookies.push_back(HostCookie("later", "2"));
  browser_->Complete(AccountPage());
  browser_->Complete(Page("/login.htm"));
  EXPECT_EQ(session_.SessionCookies(), "cookie2=abc; later=2");

  EXPECT_TRUE(WaitForTokenCall(*window));
  const std::string cookies = session_.SessionCookies();
  // The token call's cookies join the newest browser cookies instead of being overwritten.
  EXPECT_NE(cookies.find("later=2"), std::string::npos);
  EXPECT_NE(cookies.find("_m_h5_tk=" + session_.MtopToken() + "_"), std::string::npos);
  EXPECT_EQ(LoginSim::Count("token"), 1);
}

TEST_F(LoginFlowTest, ClosingTheWindowWhileTheCallIsOutKeepsThePreviousLogin) {
  ASSERT_TRUE(LoginSim::Control().AddFault("latency", 5000, "/h5/"));
  session_.SetMtopToken("0123456789abcdef0123456789abcdef");
  {
    auto window = MakeWindow();
    browser_->cookies = {HostCookie("cookie2", "abc", true)};
    browser_->Complete(AccountPage());
    ASSERT_TRUE(window->TokenCallPending());
    ASSERT_TRUE(QTest::qWaitFor([] { return LoginSim::Count("token") == 1; }, kWaitMs));
  }  // the user closed the window; the call is stopped
  QTest::qWait(50);
  EXPECT_EQ(session_.MtopToken(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(session_.SessionCookies().find("_m_h5_tk"), std::string::npos);
}

TEST_F(LoginFlowTest, TheWindowStopsRetryingByItselfAfterABoundedNumberOfFailures) {
  ASSERT_TRUE(LoginSim::Control().AddFault("no-token-cookie"));
  auto window = MakeWindow();
  QSignalSpy log_lines(window.get(), &LoginWindow::logLine);
  for (int attempt = 0; attempt <= LoginWindow::kMaxAutomaticAttempts; ++attempt) {
    const size_t asked = browser_->requested.size();
    EXPECT_TRUE(log_lines.isEmpty()) << attempt;
    browser_->Complete(AccountPage());
    ASSERT_FALSE(WaitForTokenCall(*window)) << attempt;
    if (attempt < LoginWindow::kMaxAutomaticAttempts) {
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return browser_->requested.size() == asked + 2; }, kWaitMs));
    }
  }
  const size_t asked = browser_->requested.size();
  QTest::qWait(2 * LoginWindow::kAccountPagePauseMs);
  EXPECT_EQ(browser_->requested.size(), asked);
  EXPECT_TRUE(window->isVisible());
  // When it stops, the log says so and how to try again, once.
  ASSERT_EQ(log_lines.size(), 1);
  EXPECT_EQ(log_lines.first().first().toString(),
            QString::fromUtf8(LoginWindow::kAttemptsEndedLine));
  // The user's own way to an account page still makes a call.
  browser_->Complete(AccountPage());
  EXPECT_TRUE(window->TokenCallPending());
  EXPECT_FALSE(WaitForTokenCall(*window));
  EXPECT_EQ(log_lines.size(), 1);
}

TEST(ChangedCookieItemsTest, KeepsWhatTheAnswerSetOrChanged) {
  EXPECT_EQ(ChangedCookieItems("a=1; b=2", "_m_h5_tk=x_1; a=1; b=3"), "_m_h5_tk=x_1; b=3");
  EXPECT_EQ(ChangedCookieItems("a=1", "a=1"), "");
  EXPECT_EQ(ChangedCookieItems("", "a=1; b=2"), "a=1; b=2");
  EXPECT_EQ(ChangedCookieItems("a=1", ""), "");
}

}  // namespace
}  // namespace qinghe::testing
