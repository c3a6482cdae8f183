// The window never waits for the store: with a store that holds its answers back (as a database
// server far away does), the event loop keeps turning and the window keeps painting, and what
// was read shows once the answers come.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/alerts/notify_settings_dialog.h"
#include "app/charts/chart_tab.h"
#include "app/charts/hot_items_panel.h"
#include "app/charts/item_trend_window.h"
#include "app/extras/auto_update_timer.h"
#include "app/extras/everyday_menu.h"
#include "app/extras/tray_notifier.h"
#include "app/lists/list_table_model.h"
#include "app/main_window.h"
#include "app/program.h"
#include "notify/notify_settings.h"
#include "slow_store.h"
#include "store/daily_backup.h"
#include "store/settings_store.h"
#include "store/store.h"
#include "support/gui/gui_test_util.h"
#include "workflows/check_schedule.h"
#include "workflows/workflow_context.h"

namespace qinghe {
namespace {

using namespace std::chrono_literals;
using test::Find;
using test::Q;
using test::ReadKind;
using test::SlowStore;
using test::SpinUntil;

// Counts the paint events of one widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

ShopRecord Shop(const std::string& name, const std::string& id) {
  ShopRecord shop;
  shop.name = name;
  shop.id = id;
  return shop;
}

ItemReading Reading(const std::string& time, std::int64_t favs) {
  ItemReading reading;
  reading.item_id = "7001";
  reading.time = time;
  reading.price_text = "25.50";
  reading.favs = favs;
  return reading;
}

class WindowReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_->SetShops({Shop("甲店", "1"), Shop("乙店", "2")});
    store_->SetSetting(std::string(kLightWalkSettingKey), "1");
    store_->SetSetting(std::string(kAutoBackupSettingKey), "1");
    store_->SetSetting(std::string(kCheckIntervalSettingKey), "45");
    store_->SetSetting(std::string(kNotifyDigestHourKey), "20");
    ProgramOptions options;
    options.data_dir = dir_.path();
    QString error;
    ASSERT_TRUE(PrepareProgram(context_, options, &error)) << error.toStdString();
    // From here on the store is the slow one; PrepareProgram read the settings that shape the
    // traffic from sj.db before the window was made.
    context_.db.UseServer(store_);
  }
  void TearDown() override {
    store_->Release();
    ProgramExit(context_);
  }

  MainWindow& Window() { return *context_.window; }

  // Holds the reads of `kinds`, runs `trigger`, and tells whether the event loop kept turning
  // and the window kept painting while those reads waited: a timer on the UI thread ticks, and
  // asks for a repaint, only while the loop runs. Then releases the reads.
  bool WindowRunsWhileReading(const std::set<ReadKind>& kinds,
                              const std::function<void()>& trigger) {
    store_->Hold(kinds);
    trigger();
    const auto pending = [&] {
      int waiting = 0;
      for (const ReadKind kind : kinds) waiting += store_->Waiting(kind);
      return waiting > 0;
    };
    // The reads start on threads of their own; a read made on the UI thread has ended (after
    // holding the window up) by the time `trigger` returns, and is never seen waiting.
    if (!SpinUntil(pending, 10000)) {
      ADD_FAILURE() << "no read waited off the UI thread";
      store_->Release();
      return false;
    }
    PaintCounter painted(&Window());
    int ticks = 0;
    int paints_before = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (!pending()) return;
      if (ticks++ == 0) paints_before = painted.paints;
      Window().update();
    });
    tick.start();
    constexpr int kTurns = 10;
    SpinUntil([&] { return ticks >= kTurns || !pending(); }, 20000);
    // One more turn so the last repaint asked for is carried out.
    SpinUntil([&] { return painted.paints > paints_before; }, 2000);
    const bool ran = ticks >= kTurns && pending() && painted.paints > paints_before;
    if (!ran) {
      ADD_FAILURE() << "turns while reading " << ticks << ", still reading " << pending()
                    << ", paints " << painted.paints - paints_before;
    }
    store_->Release();
    return ran;
  }

  QTemporaryDir dir_;
  std::shared_ptr<SlowStore> store_ = std::make_shared<SlowStore>();
  ProgramContext context_;
};

TEST_F(WindowReadsTest, StartUpShowsTheWindowWhileTheStoreIsSlowAndFillsItAfterwards) {
  ASSERT_TRUE(WindowRunsWhileReading({ReadKind::kShops, ReadKind::kSetting, ReadKind::kLastRow,
                                      ReadKind::kReadings, ReadKind::kHotItems},
                                     [&] {
                                       OnMainWindowCreated(context_);
                                       Window().show();
                                     }));

  // What the reads brought: the shop chooser, the stored choices of the check boxes and the
  // menu, the stored schedule of the timer.
  auto* light_walk = Find<QCheckBox>(&Window(), "节省请求");
  auto* auto_update = Find<QCheckBox>(&Window(), "定时自动更新");
  auto* everyday = Window().findChild<EverydayMenu*>();
  auto* timer = Window().findChild<AutoUpdateTimer*>();
  ASSERT_NE(light_walk, nullptr);
  ASSERT_NE(auto_update, nullptr);
  ASSERT_NE(everyday, nullptr);
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(SpinUntil([&] {
    return Window().ShopChooser()->count() == 3 && light_walk->isEnabled() &&
           auto_update->isEnabled() && everyday->DailyBackupAction()->isEnabled();
  }));
  EXPECT_EQ(Window().ShopComboIds(), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_TRUE(light_walk->isChecked());
  EXPECT_FALSE(auto_update->isChecked());
  EXPECT_TRUE(everyday->DailyBackupAction()->isChecked());
  EXPECT_EQ(timer->Interval(), 45min);
  EXPECT_EQ(store_->UiThreadReads(), std::set<ReadKind>{});
}

TEST_F(WindowReadsTest, EachReadOfTheRunningWindowWaitsOffTheUiThread) {
  OnMainWindowCreated(context_);
  Window().show();
  ASSERT_TRUE(SpinUntil([&] { return Window().ShopChooser()->count() == 3; }));

  ListTableModel::Cells cells;
  cells[1] = QStringLiteral("7001");
  cells[2] = QStringLiteral("连衣裙");
  Window().ItemList()->AppendRows({cells});
  store_->SetReadings({Reading("2026-12-02 08:00:00", 30), Reading("2026-12-01 08:00:00", 10)});
  HotItem hot;
  hot.item_id = "7001";
  hot.title = "连衣裙";
  hot.first_seen = "2026-12-01 08:00:00";
  hot.last_read = "2026-12-02 08:00:00";
  hot.gain = 20;
  store_->SetHotItems({hot});

  auto* notifier = Window().findChild<TrayNotifier*>();
  auto* trends = Window().findChild<ItemTrendMenu*>();
  auto* charts = Window().findChild<ChartTab*>();
  auto* notify_button = Find<QPushButton>(&Window(), "通知设置按钮");
  ASSERT_NE(notifier, nullptr);
  ASSERT_NE(trends, nullptr);
  ASSERT_NE(charts, nullptr);
  ASSERT_NE(notify_button, nullptr);
  auto* auto_update = Find<QCheckBox>(&Window(), "定时自动更新");
  ASSERT_NE(auto_update, nullptr);
  ASSERT_TRUE(SpinUntil([&] { return auto_update->isEnabled(); }));

  struct Case {
    const char* name;
    std::set<ReadKind> held;
    std::function<void()> trigger;
    std::function<bool()> arrived;
  };
  const std::vector<Case> cases = {
      {"加载按钮4 reloads the chooser",
       {ReadKind::kShops},
       [&] {
         store_->SetShops({Shop("甲店", "1"), Shop("乙店", "2"), Shop("丙店", "3")});
         Window().ReloadShopsButton()->click();
       },
       [&] { return Window().ShopChooser()->count() == 4; }},
      {"查看趋势 opens the item's readings",
       {ReadKind::kReadings},
       [&] { ASSERT_TRUE(trends->OpenTrend(0)); },
       [&] {
         for (auto* trend : Window().findChildren<ItemTrendWindow*>()) {
           if (trend->ItemId() == QStringLiteral("7001") && trend->Data().times.size() == 2) {
             return true;
           }
         }
         return false;
       }},
      {"an update run notes where the items end",
       {ReadKind::kLastRow},
       [&] { notifier->OnUpdateStarted(); },
       [&] { return notifier->KnowsRunStart(); }},
      {"通知设置 opens with the shops and the channels",
       {ReadKind::kShops, ReadKind::kSetting},
       [&] {
         notify_button->click();
         EXPECT_FALSE(notify_button->isEnabled()) << "one dialog at a time";
       },
       [&] {
         auto* dialog = Window().findChild<NotifySettingsDialog*>(QStringLiteral("通知设置"));
         if (dialog == nullptr) return false;
         EXPECT_EQ(Find<QListWidget>(dialog, "筛选店铺")->count(), 3);
         EXPECT_EQ(dialog->DigestHour()->value(), 20);
         dialog->reject();
         return notify_button->isEnabled();
       }},
      {"上新热度榜 ranks the new items",
       {ReadKind::kHotItems},
       [&] {
         charts->Generate("0", QStringLiteral("全部"), QDate(2026, 11, 1), QDate(2026, 12, 31));
       },
       [&] { return charts->HotItems()->Items().size() == 1; }},
      {"定时自动更新 keeps the choice",
       {ReadKind::kSettingWrite},
       [&] {
         auto_update->click();
         EXPECT_TRUE(auto_update->isChecked());
       },
       [&] { return store_->Setting(std::string(kAutoUpdateSettingKey)) == "1"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(WindowRunsWhileReading(c.held, c.trigger));
    EXPECT_TRUE(SpinUntil(c.arrived));
  }
  EXPECT_EQ(store_->UiThreadReads(), std::set<ReadKind>{});
}

}  // namespace
}  // namespace qinghe
