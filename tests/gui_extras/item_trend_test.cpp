// The item history in the window: "查看趋势" on the analysis list opens the item's chart with its
// readings, and the chart page's hot list ranks the new items by gain per day.
#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <functional>

#include "app/charts/chart_tab.h"
#include "app/charts/hot_items_panel.h"
#include "app/charts/item_trend_window.h"
#include "app/lists/list_table_model.h"
#include "extras_fixture.h"
#include "store/store.h"
#include "support/gui/address_recorder.h"
#include "support/gui/list_cells.h"

namespace qinghe {
namespace {

using test::IndexOf;
using test::Q;

class ItemTrendTest : public test::ExtrasFixture {
 protected:
  // Items a, b and c of the first shop, read on four days: a gains 100 favourites a day,
  // b 40 (and drops in price, then goes off the shelf), c nothing at all.
  void StoreReadings() {
    StoreDataset();
    const auto& items = test::SimulatorDataset::Get().Items();
    ids_ = {items[0].item_id, items[1].item_id, items[2].item_id};
    const QDate first = QDate::currentDate().addDays(-5);
    for (int day = 0; day < 4; ++day) {
      const std::string at =
          first.addDays(day).toString(QStringLiteral("yyyy-MM-dd 10:00:00")).toStdString();
      ASSERT_TRUE(db_.StoreItemDetails(ids_[0], "20.00", std::to_string(100 + 10 * day), "5",
                                       std::to_string(1000 + 100 * day), at));
      ASSERT_TRUE(db_.StoreItemDetails(ids_[1], day < 2 ? "30.00" : "25.50",
                                       std::to_string(50 + 30 * day), std::to_string(2 + day),
                                       std::to_string(10 + 40 * day), at));
      ASSERT_TRUE(db_.StoreItemDetails(ids_[2], "9.90", "7", "1", "3", at));
    }
    ASSERT_TRUE(db_.MarkItemGone(
        ids_[1], "已下架",
        first.addDays(4).toString(QStringLiteral("yyyy-MM-dd 10:00:00")).toStdString()));
  }

  // The three items in the analysis list, with their titles.
  void FillItemList() {
    std::vector<ListTableModel::Cells> rows;
    for (const std::string& id : ids_) {
      ListTableModel::Cells cells;
      cells[1] = Q(id);
      cells[2] = Q("标题" + id);
      rows.push_back(cells);
    }
    window_->ItemList()->AppendRows(std::move(rows));
  }

  // Right-clicks the row and chooses 查看趋势; the window that opened.
  ItemTrendWindow* ViewTrend(int row) {
    QTreeView* view = window_->ItemListView();
    const QRect rect = view->visualRect(IndexOf(*window_->ItemList(), row, ItemColumn::kItemId));
    emit view->customContextMenuRequested(rect.center());
    QMenu* menu = window_->findChild<QMenu*>(QStringLiteral("宝贝菜单"));
    if (menu == nullptr || !menu->isVisible()) return nullptr;
    QAction* action = menu->actions().value(0);
    if (action == nullptr || action->text() != QStringLiteral("查看趋势")) return nullptr;
    menu->close();
    auto* trends = window_->findChild<ItemTrendMenu*>();
    if (trends == nullptr) return nullptr;
    QSignalSpy opened(trends, &ItemTrendMenu::trendOpened);
    action->trigger();
    // The readings are read off the UI thread; the window opens when they arrive.
    if (!test::SpinUntil([&] { return !opened.isEmpty(); })) return nullptr;
    auto* trend = opened.front().front().value<ItemTrendWindow*>();
    return trend->ItemId() == Q(ids_[static_cast<std::size_t>(row)]) ? trend : nullptr;
  }

  static std::vector<double> Values(QChart* chart, const QString& name) {
    std::vector<double> values;
    for (QAbstractSeries* series : chart->series()) {
      if (series->name() != name) continue;
      for (const QPointF& p : qobject_cast<QLineSeries*>(series)->points()) values.push_back(p.y());
    }
    return values;
  }

  std::vector<std::string> ids_;
};

TEST_F(ItemTrendTest, ViewTrendOpensTheItemsReadingsInOneChart) {
  StoreReadings();
  MakeWindow();
  FillItemList();

  ItemTrendWindow* trend = ViewTrend(1);
  ASSERT_NE(trend, nullptr);
  EXPECT_TRUE(trend->isVisible());
  EXPECT_TRUE(trend->windowTitle().endsWith(Q("标题" + ids_[1])));
  EXPECT_TRUE(trend->findChild<QLabel*>(QStringLiteral("趋势标题"))
                  ->text()
                  .contains(QStringLiteral("已下架")));
  EXPECT_FALSE(trend->findChild<QLabel*>(QStringLiteral("趋势缩略图"))->pixmap().isNull());

  // Four readings and the gone one (carrying the last values), on one time axis.
  QChart* chart = trend->Chart();
  ASSERT_EQ(chart->series().size(), 4);
  EXPECT_EQ(chart->axes(Qt::Horizontal).size(), 1);
  EXPECT_EQ(Values(chart, QStringLiteral("收藏")), (std::vector<double>{10, 50, 90, 130, 130}));
  EXPECT_EQ(Values(chart, QStringLiteral("促销价")),
            (std::vector<double>{30, 30, 25.5, 25.5, 25.5}));
  EXPECT_EQ(Values(chart, QStringLiteral("销量")), (std::vector<double>{50, 80, 110, 140, 140}));
  EXPECT_EQ(Values(chart, QStringLiteral("评价")), (std::vector<double>{2, 3, 4, 5, 5}));
  for (QAbstractSeries* series : chart->series()) {
    EXPECT_EQ(series->attachedAxes().size(), 2) << series->name().toStdString();
  }
  EXPECT_EQ(trend->HoverText(ItemTrendWindow::kPrice, 2),
            Q(trend->Data().times[2]) + QStringLiteral("　促销价：25.50"));

  // An item that never changed: one reading.
  ItemTrendWindow* still = ViewTrend(2);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(Values(still->Chart(), QStringLiteral("收藏")), std::vector<double>{3});

  // The PNG of the window.
  const QString png = Q(Path("trend.png").string());
  ASSERT_TRUE(trend->SavePng(png));
  const QImage saved(png);
  EXPECT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), trend->grab().size());

  // A right click beside the rows opens no menu.
  QTreeView* view = window_->ItemListView();
  emit view->customContextMenuRequested(QPoint(5, view->viewport()->height() - 5));
  EXPECT_FALSE(window_->findChild<QMenu*>(QStringLiteral("宝贝菜单"))->isVisible());

  const QString shots = qEnvironmentVariable("QINGHE_SCREENSHOT_DIR");
  if (!shots.isEmpty()) {
    ItemTrendWindow* shown = ViewTrend(0);
    ASSERT_NE(shown, nullptr);
    shown->resize(900, 560);
    QTest::qWait(200);
    shown->grab().save(shots + QStringLiteral("/item-trend.png"), "PNG");
  }
}

TEST_F(ItemTrendTest, HotListRanksNewItemsByGainPerDayAndOpensThem) {
  StoreReadings();
  ExtrasOptions options;
  options.item_page_origin = QStringLiteral("http://127.0.0.1:9");
  MakeWindow({}, std::move(options));
  const QDate today = QDate::currentDate();
  HotItemsPanel* hot = extras_.charts->HotItems();
  QSignalSpy ranked_spy(hot, &HotItemsPanel::ranked);
  // The ranking is read off the UI thread: each change waits for it.
  const auto rank_after = [&](const std::function<void()>& change) {
    ranked_spy.clear();
    change();
    ASSERT_TRUE(test::SpinUntil([&] { return !ranked_spy.isEmpty(); }));
  };
  rank_after(
      [&] { extras_.charts->Generate("0", QStringLiteral("全部"), today.addDays(-30), today); });
  const auto ranked = [hot] {
    std::vector<std::string> ids;
    for (const HotItem& item : hot->Items()) ids.push_back(item.item_id);
    return ids;
  };
  // Favourites a day: a 100, b 40 (over its days on sale), c 0.
  EXPECT_EQ(ranked(), (std::vector<std::string>{ids_[0], ids_[1], ids_[2]}));
  QTreeWidget* list = hot->List();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->headerItem()->text(7), QStringLiteral("日均收藏增长"));
  EXPECT_EQ(list->topLevelItem(0)->text(7), QStringLiteral("100"));
  EXPECT_EQ(list->topLevelItem(1)->text(4), QStringLiteral("25.50"));

  const QString shots = qEnvironmentVariable("QINGHE_SCREENSHOT_DIR");
  if (!shots.isEmpty()) {
    window_->Tabs()->setCurrentWidget(extras_.charts);
    QTest::qWait(200);
    window_->grab().save(shots + QStringLiteral("/hot-items.png"), "PNG");
  }

  // By reviews: b gains 1 a day, a and c nothing.
  rank_after([&] { hot->findChild<QComboBox*>(QStringLiteral("热度依据框"))->setCurrentIndex(2); });
  EXPECT_EQ(hot->Metric(), GainMetric::kReviews);
  EXPECT_EQ(ranked().front(), ids_[1]);
  EXPECT_EQ(list->headerItem()->text(7), QStringLiteral("日均评价增长"));

  // A range before the first readings holds no new item.
  rank_after([&] {
    extras_.charts->Generate("0", QStringLiteral("全部"), today.addDays(-60), today.addDays(-40));
  });
  EXPECT_TRUE(hot->Items().empty());

  // A double click opens the item's page (still ranked by reviews: b first).
  rank_after(
      [&] { extras_.charts->Generate("0", QStringLiteral("全部"), today.addDays(-30), today); });
  testing::AddressRecorder catcher;
  emit list->itemDoubleClicked(list->topLevelItem(0), 1);
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened[0].toString(), Q("http://127.0.0.1:9/item.htm?id=" + ids_[1]));
}

}  // namespace
}  // namespace qinghe
