// The settings kept in sj.db shape the window's traffic from its first request: the remembered
// application key signs the first gateway call, and the User-Agent setting is the identity of
// every request (the login launcher's and the verification window's included).
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/colour_button.h"
#include "app/lists/list_table_model.h"
#include "app/login/login_wiring.h"
#include "app/login/window_verification_gate.h"
#include "app/main_window.h"
#include "app/program.h"
#include "base/date_time.h"
#include "market/mtop_get.h"
#include "store/empty_store.h"
#include "store/settings_store.h"
#include "store/sqlite_store.h"
#include "support/gui/gui_test_util.h"
#include "support/market_sim.h"
#include "web/browser_identity.h"
#include "web/session.h"
#include "workflows/workflow_context.h"

namespace qinghe {
namespace {

using test::Q;
using test::SpinUntil;

// A key the simulated gateway knows and the program would not choose by itself: signing with
// the default key or the fallback key is refused.
constexpr const char* kRememberedKey = "24681357";
constexpr const char* kSetUserAgent = "QingheSettingsTest/2.0 (X11; Linux x86_64)";

class SettingsFirstTest : public testing::MarketSimSuite<SettingsFirstTest> {
 public:
  static std::vector<std::string> SimArgs() {
    return {"--seed", "4", "--shops", "2", "--no-specials", "--app-keys", kRememberedKey};
  }
};

TEST_F(SettingsFirstTest, FirstSignedCallUsesTheRememberedKeyAndEveryRequestTheSetUserAgent) {
  ASSERT_NE(sim_, nullptr);
  // The User-Agent is the whole process's: the default comes back for the tests that follow.
  struct DefaultIdentityAfter {
    ~DefaultIdentityAfter() { SetBrowserUserAgent(""); }
  } restore;
  QTemporaryDir dir;
  {
    SqliteStore file;
    ASSERT_TRUE(OpenLocalStore(file, std::filesystem::path(dir.path().toStdString()) / "sj.db"));
    ASSERT_TRUE(file.WriteSetting(kAppKeySettingKey, kRememberedKey));
    ASSERT_TRUE(file.WriteSetting(kUserAgentSettingKey, kSetUserAgent));
    const nlohmann::json& shop = sim_->Shop(0);
    ASSERT_TRUE(file.InsertShop(shop["name"].get<std::string>(), "", "",
                                shop["id"].get<std::string>(), shop["logo"].get<std::string>(),
                                FullTimestamp(DateTime::Now())));
  }
  ASSERT_TRUE(sim_->Control().ClearLog());

  ProgramContext context;
  context.pacing_ms = 0;
  ProgramOptions options;
  options.direct_connection = true;
  options.data_dir = dir.path();
  options.market_url = QString::fromStdString(sim_->BaseUrl());
  QString error;
  ASSERT_TRUE(PrepareProgram(context, options, &error)) << error.toStdString();
  OnMainWindowCreated(context);
  MainWindow& window = *context.window;

  // The addresses the login window and the verification window were given carry it too.
  ASSERT_NE(context.login, nullptr);
  EXPECT_EQ(context.login->Hosts().user_agent, kSetUserAgent);
  auto* gate = window.findChild<WindowVerificationGate*>();
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->Hosts().user_agent, kSetUserAgent);

  // A login's token call as the login window makes it, then an update of the one shop.
  ASSERT_FALSE(FetchMtopToken(context.session, context.login->Hosts()).empty());
  ASSERT_TRUE(SpinUntil([&] {
    return window.ShopList()->rowCount() == 1 && window.RefreshListButton()->isEnabled();
  }));
  window.UpdateButton()->click();
  ASSERT_TRUE(SpinUntil(
      [&] {
        return window.LogBox()->toPlainText().contains(Q("开始获取店铺")) &&
               window.UpdateButton()->text() == Q("更新数据");
      },
      30000));
  const QString window_log = window.LogBox()->toPlainText();
  ProgramExit(context);

  const nlohmann::json log = sim_->Control().Log();
  int signed_calls = 0;
  bool first_signed_seen = false;
  for (const nlohmann::json& entry : log) {
    SCOPED_TRACE(entry.dump());
    std::string agent;
    for (const auto& header : entry["headers"]) {
      if (header[0] == "User-Agent") agent = header[1].get<std::string>();
    }
    EXPECT_EQ(agent, kSetUserAgent);
    const std::string kind = entry["kind"].get<std::string>();
    if (kind != "list" && kind != "details") continue;
    ++signed_calls;
    const std::string query = entry["query"].get<std::string>();
    if (!first_signed_seen) {
      first_signed_seen = true;
      EXPECT_NE(query.find(std::string("appKey=") + kRememberedKey), std::string::npos);
    }
    EXPECT_EQ(query.find("appKey=30691825"), std::string::npos);
    EXPECT_EQ(query.find("appKey=12574478"), std::string::npos);
  }
  EXPECT_GT(signed_calls, 0) << window_log.toStdString() << log.dump();
  EXPECT_FALSE(window_log.contains(Q("不被网关接受"))) << window_log.toStdString();
}

}  // namespace
}  // namespace qinghe
