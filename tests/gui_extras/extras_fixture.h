#pragma once

// A main window with the extensions installed over an sj.db filled from the simulator's data
// set: the shops and their items exactly as the data set lists them, item times as the
// simulator's local times.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/extras/window_extras.h"
#include "app/main_window.h"
#include "app/store_writer.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/sqlite_store.h"
#include "support/gui/gui_test_util.h"
#include "support/market_sim.h"

namespace qinghe::test {

inline QString Q(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

// One item of the data set as stored.
struct DatasetItem {
  std::string shop_id;
  std::string shop_name;
  std::string item_id;
  std::string time;  // "yyyy-MM-dd HH:mm:ss"
  std::string price;
};

// The simulator's data set, read once per test program (the simulator is deterministic).
class SimulatorDataset {
 public:
  static const SimulatorDataset& Get() {
    static const SimulatorDataset dataset;
    return dataset;
  }
  const nlohmann::json& Json() const { return json_; }
  const std::vector<DatasetItem>& Items() const { return items_; }
  bool Loaded() const { return !items_.empty(); }

 private:
  SimulatorDataset() {
    // Twelve regular shops and the special ones: more than ten shops list items.
    const auto sim = testing::MarketSim::Start({"--seed", "11", "--shops", "12"});
    if (!sim) return;
    json_ = sim->Dataset();
    for (const auto& shop : json_["shops"]) {
      for (const auto& item : shop["items"]) {
        items_.push_back({shop["id"].get<std::string>(), shop["name"].get<std::string>(),
                          item["itemId"].get<std::string>(), item["localTime"].get<std::string>(),
                          item["price"].get<std::string>()});
      }
    }
  }
  nlohmann::json json_;
  std::vector<DatasetItem> items_;
};

class ExtrasFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(OpenLocalStore(db_, Path("sj.db")));
  }
  void TearDown() override {
    window_.reset();
    db_.Close();
  }

  std::filesystem::path Path(const char* name) const {
    return std::filesystem::path(dir_.path().toStdString()) / name;
  }

  // Stores every shop and item of the simulator's data set.
  void StoreDataset() {
    const SimulatorDataset& dataset = SimulatorDataset::Get();
    ASSERT_TRUE(dataset.Loaded()) << "simulator data set";
    for (const auto& shop : dataset.Json()["shops"]) {
      ASSERT_TRUE(db_.InsertShop(shop["name"].get<std::string>(), "", "",
                                 shop["id"].get<std::string>(), "", "2024-01-01 00:00:00"));
    }
    db_.Db().Execute("begin");
    for (const DatasetItem& item : dataset.Items()) {
      ASSERT_TRUE(InsertNewItem(db_, item.item_id, "//127.0.0.1/pic/" + item.item_id + ".jpg",
                                item.shop_name, item.shop_id, "标题" + item.item_id, item.time,
                                item.price, "2024-01-01 00:00:00"));
    }
    db_.Db().Execute("commit");
  }

  // The window with the shop chooser filled from the store and the extensions installed.
  void MakeWindow(ExtrasHooks hooks = {}, ExtrasOptions options = {}) {
    window_ = std::make_unique<MainWindow>();
    std::vector<ShopComboEntry> shops;
    if (const auto stored = db_.ListShops()) {
      for (const ShopRecord& shop : *stored) shops.push_back({shop.name, shop.id});
    }
    window_->FillShopChooser(shops);
    if (!options.choose_save_path) {
      options.choose_save_path = [this](QWidget*, const QString&, const QString&,
                                        const QStringList& filters) {
        ++save_dialogs_;
        last_filters_ = filters;
        return next_save_path_;
      };
    }
    extras_ = InstallWindowExtras(*window_, db_, std::move(hooks), std::move(options));
    window_->resize(MainWindow::kDesignedWidth, MainWindow::kCreatedHeight);
    window_->show();
  }

  // Waits until the window's own store writes (its stored choices) have been carried out.
  bool WritesDone() {
    StoreWriter& writer = StoreWriter::Of(*window_);
    return QTest::qWaitFor([&] { return writer.Idle(); }, 10000);
  }

  QTemporaryDir dir_;
  SqliteStore db_;
  std::unique_ptr<MainWindow> window_;
  WindowExtras extras_;
  QString next_save_path_;
  QStringList last_filters_;
  int save_dialogs_ = 0;
};

}  // namespace qinghe::test
