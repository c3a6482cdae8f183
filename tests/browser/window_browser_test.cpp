// The window asks through its embedded browser by default: against a marketplace that answers
// only what a browser page asks, the window's own buttons add three shops and update them, with
// every gateway call made by the hidden page. The "网络方式" choice is kept, and the login
// exported for a server is a cookie file only its owner can read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/colour_button.h"
#include "app/lists/list_table_model.h"
#include "app/lists/shop_name_box.h"
#include "app/main_window.h"
#include "app/network/network_choice.h"
#include "app/network/window_transport.h"
#include "app/program.h"
#include "app/store_writer.h"
#include "browser/window_under_test.h"
#include "browser_guard.h"
#include "market/cookie_file.h"
#include "store/data_folder.h"
#include "store/settings_store.h"
#include "support/gui/gui_test_util.h"
#include "support/gui/list_cells.h"
#include "support/market_sim.h"
#include "web/browser_identity.h"
#include "workflows/workflow_texts.h"
#include "workflows/workflows.h"

namespace qinghe {
namespace {

using test::CellOf;
using test::Q;
using test::SpinUntil;

class WindowBrowserTest : public testing::MarketSimSuite<WindowBrowserTest> {
 public:
  static std::vector<std::string> SimArgs() {
    return {"--seed", "7", "--shops", "3", "--items", "6", "--no-specials", "--browser-only"};
  }

 protected:
  static std::string ShopName(int k) {
    return sim_->Shop(static_cast<std::size_t>(k))["name"].get<std::string>();
  }

  void Start(ProgramContext& context) { test::StartWindow(context, dir_.path(), sim_->BaseUrl()); }

  static bool Idle(const ProgramContext& context) { return test::WindowIdle(context); }

  QTemporaryDir dir_;
};

TEST_F(WindowBrowserTest, TheWindowsButtonsAddAndUpdateThroughTheHiddenPage) {
  ASSERT_NE(sim_, nullptr);
  ProgramContext context;
  Start(context);
  MainWindow& window = *context.window;
  auto* choice = window.findChild<QComboBox*>(QStringLiteral("网络方式选择"));
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->currentText(), Q("内置浏览器"));
  ASSERT_TRUE(sim_->Control().ClearLog());

  window.ShopNames()->setPlainText(
      QString::fromStdString(ShopName(0) + "\n" + ShopName(1) + "\n" + ShopName(2)));
  ASSERT_TRUE(SpinUntil([&] { return Idle(context); }, 20000));
  window.AddShopButton()->click();
  ASSERT_TRUE(SpinUntil([&] { return Idle(context); }, 60000))
      << window.LogBox()->toPlainText().toStdString();
  ASSERT_EQ(window.ShopList()->rowCount(), 3) << window.LogBox()->toPlainText().toStdString();

  window.UpdateButton()->click();
  EXPECT_EQ(window.UpdateButton()->text(), Q("停止获取"));
  ASSERT_TRUE(SpinUntil([&] { return Idle(context); }, 120000))
      << window.LogBox()->toPlainText().toStdString();
  const std::string log = window.LogBox()->toPlainText().toStdString();
  EXPECT_TRUE(window.Messages().ShownTexts().isEmpty()) << log;
  EXPECT_EQ(log.find("需要安全验证"), std::string::npos) << log;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(ShopName(k));
    const auto& shop = sim_->Shop(static_cast<std::size_t>(k));
    const int row = window.ShopList()->FindRowByKey(QString::fromStdString(shop["id"]));
    ASSERT_GE(row, 0);
    EXPECT_EQ(CellOf(*window.ShopList(), row, ShopColumn::kAllCount).toInt(),
              shop["counts"]["all"].get<int>());
    EXPECT_EQ(CellOf(*window.ShopList(), row, ShopColumn::kRefreshedTime).size(), 19);  // refreshed
  }

  // Every search and gateway call came from the page: the browser's identity, Sec-Fetch-Mode
  // and the anti-bot cookie its script keeps fresh; the details of every item were asked.
  int details = 0;
  int calls = 0;
  for (const auto& entry : sim_->Control().Log()) {
    const std::string kind = entry["kind"];
    if (kind != "token" && kind != "list" && kind != "details" && kind != "search") continue;
    ++calls;
    if (kind == "details") ++details;
    std::map<std::string, std::string> headers;
    for (const auto& header : entry["headers"]) headers[header[0]] = header[1];
    bool anti_bot = false;
    for (const auto& cookie : entry["cookies"]) anti_bot |= cookie[0] == sim::kAntiBotCookie;
    EXPECT_EQ(headers["User-Agent"], BrowserUserAgent()) << kind;
    EXPECT_EQ(headers["Sec-Fetch-Mode"], "cors") << kind;
    EXPECT_TRUE(anti_bot) << kind;
  }
  EXPECT_GT(calls, 3);
  EXPECT_GE(details, 3 * 6);

  // The login's browser profile is kept beside sj.db, readable by its owner only.
  const std::filesystem::path profile =
      std::filesystem::path(dir_.path().toStdString()) / kBrowserProfileFolder;
  struct stat info {};
  ASSERT_EQ(::stat(profile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700);
}

TEST_F(WindowBrowserTest, TheChoiceIsKeptAndTakenAtTheNextStart) {
  {
    ProgramContext context;
    Start(context);
    auto* choice = context.window->findChild<QComboBox*>(QStringLiteral("网络方式选择"));
    ASSERT_NE(choice, nullptr);
    choice->setCurrentIndex(choice->findText(Q("直接连接")));
    EXPECT_EQ(context.market_transport->Mode(), NetworkMode::kDirect);
    ASSERT_TRUE(SpinUntil([&] { return StoreWriter::Of(*context.window).Idle(); }));
    EXPECT_EQ(context.db.ReadSetting(kNetworkModeSettingKey), "direct");
    EXPECT_TRUE(context.window->LogBox()->toPlainText().contains(Q("网络方式：直接连接")));
  }
  ProgramContext again;
  Start(again);
  auto* choice = again.window->findChild<QComboBox*>(QStringLiteral("网络方式选择"));
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->currentText(), Q("直接连接"));
  EXPECT_EQ(again.market_transport->Mode(), NetworkMode::kDirect);
}

TEST(ExportLoginStateTest, WritesAnOwnerOnlyCookieFileThatReadsBackWithItsFlags) {
  QTemporaryDir dir;
  const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "login";
  BrowserCookie token{.name = "_m_h5_tk", .value = "abc_1", .domain = ".taobao.com"};
  token.secure = true;
  BrowserCookie session{.name = "cookie2", .value = "s3cr3t", .domain = ".taobao.com"};
  session.http_only = true;
  std::string error;
  ASSERT_TRUE(ExportLoginState({token, session}, path, &error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);

  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto read = ParseCookieFile(text, &error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->size(), 2U);
  EXPECT_TRUE((*read)[0].secure);
  EXPECT_TRUE((*read)[1].http_only);
  EXPECT_EQ((*read)[1].value, "s3cr3t");

  // No login: nothing is written.
  const std::filesystem::path empty = path.string() + "-none";
  EXPECT_FALSE(ExportLoginState({}, empty, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(empty));
}

}  // namespace
}  // namespace qinghe
