// The window on a shared store: the "数据存储" setting in sj.db names a PostgreSQL database.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/lists/shop_chooser_loader.h"
#include "app/main_window.h"
#include "app/program.h"
#include "pgstore/store_location.h"
#include "store/chosen_store.h"
#include "store/empty_store.h"
#include "store/settings_store.h"
#include "store/sqlite_store.h"
#include "support/gui/gui_test_util.h"
#include "support/pg_server.h"

namespace qinghe {
namespace {

using test::Q;

class SharedStoreStartupTest : public ::testing::Test {
 protected:
  // sj.db of the data folder names `location` as the store; it holds a shop of its own.
  void ChooseStore(const std::string& location) {
    SqliteStore file;
    ASSERT_TRUE(OpenLocalStore(file, std::filesystem::path(dir_.path().toStdString()) / "sj.db"));
    ASSERT_TRUE(file.WriteSetting(kStoreLocationSettingKey, location));
    ASSERT_TRUE(file.InsertShop("本机店铺", "", "", "1", "", "2024-01-01 00:00:00"));
  }
  void Start() {
    ProgramOptions options;
    options.direct_connection = true;
    options.data_dir = dir_.path();
    QString error;
    ASSERT_TRUE(PrepareProgram(context_, options, &error)) << error.toStdString();
    QSignalSpy chooser_loaded(context_.shop_chooser, &ShopChooserLoader::loaded);
    OnMainWindowCreated(context_);
    ASSERT_TRUE(test::SpinUntil([&] { return !chooser_loaded.isEmpty(); }));
  }
  QString Log() const { return context_.window->LogBox()->toPlainText(); }
  std::vector<std::string> ChooserTexts() const {
    std::vector<std::string> texts;
    QComboBox* chooser = context_.window->ShopChooser();
    for (int i = 0; i < chooser->count(); ++i) texts.push_back(chooser->itemText(i).toStdString());
    return texts;
  }

  QTemporaryDir dir_;
  ProgramContext context_;
};

TEST_F(SharedStoreStartupTest, TheWindowShowsTheSharedShops) {
  testing::PgServer* server = testing::SharedPgServer();
  ASSERT_NE(server, nullptr);
  const std::string url = server->CreateDatabase();
  {
    ChosenStore shared;
    ASSERT_TRUE(OpenChosenStore(shared, url, {}));
    ASSERT_TRUE(shared.InsertShop("共享店铺", "", "", "2", "", "2024-01-01 00:00:00"));
  }
  ChooseStore(url);
  Start();
  EXPECT_TRUE(Log().contains(Q("共享数据库连接成功"))) << Log().toStdString();
  // sj.db is not the store of this run: it is not named as connected.
  EXPECT_FALSE(Log().contains(Q("本地数据库连接成功"))) << Log().toStdString();
  EXPECT_EQ(ChooserTexts(), (std::vector<std::string>{"全部", "共享店铺"}));
}

TEST_F(SharedStoreStartupTest, AnUnreachableServerLeavesTheWindowOnSjDb) {
  // Port 1 on loopback: nothing listens, the connection is refused at once.
  ChooseStore("postgresql://qinghe@127.0.0.1:1/none?connect_timeout=2");
  Start();
  EXPECT_TRUE(Log().contains(Q("共享数据库连接失败，改用本地数据库"))) << Log().toStdString();
  EXPECT_TRUE(Log().contains(Q("本地数据库连接成功")));
  EXPECT_EQ(ChooserTexts(), (std::vector<std::string>{"全部", "本机店铺"}));
}

}  // namespace
}  // namespace qinghe
