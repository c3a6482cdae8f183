// The chart page against the simulator's data set: the stacked bars per day and per shop, the
// price histogram, navigation, hover texts, the PNG and the empty range.
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTest>
#include <map>
#include <set>

#include "app/charts/chart_tab.h"
#include "extras_fixture.h"
#include "report/chart_data.h"

namespace qinghe {
namespace {

using test::Q;

class ChartTabTest : public test::ExtrasFixture {
 protected:
  // Sets the analysis tab's range and shop, clicks "生成图表" and waits for the charts.
  void Generate(QDate start, QDate end, int shop_index = 0) {
    window_->StartDateBox()->setDate(start);
    window_->EndDateBox()->setDate(end);
    window_->ShopChooser()->setCurrentIndex(shop_index);
    QSignalSpy shown(extras_.charts, &ChartTab::chartsShown);
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("推广计划加载数据按钮3")),
                      Qt::LeftButton);
    ASSERT_TRUE(test::SpinUntil([&] { return !shown.isEmpty(); }));
  }

  // The bar sets of the daily chart: label → values per day.
  std::vector<std::pair<std::string, std::vector<int>>> BarSets() const {
    std::vector<std::pair<std::string, std::vector<int>>> sets;
    const auto series = extras_.charts->DailyChart()->series();
    if (series.isEmpty()) return sets;
    auto* stacked = qobject_cast<QStackedBarSeries*>(series.front());
    for (QBarSet* set : stacked->barSets()) {
      std::vector<int> values;
      for (int i = 0; i < set->count(); ++i) values.push_back(static_cast<int>(set->at(i)));
      sets.emplace_back(set->label().toStdString(), values);
    }
    return sets;
  }

  // From the data set alone: items per shop per day in the range, and per day in all.
  struct Expected {
    std::vector<std::string> days;
    std::map<std::string, std::vector<int>> per_shop;
    std::vector<int> per_day;
    int priced = 0;
  };
  static Expected Count(QDate start, QDate end, const std::string& only_shop = {}) {
    Expected e;
    for (QDate d = start; d <= end; d = d.addDays(1)) {
      e.days.push_back(d.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
    }
    e.per_day.assign(e.days.size(), 0);
    for (const test::DatasetItem& item : test::SimulatorDataset::Get().Items()) {
      if (!only_shop.empty() && item.shop_id != only_shop) continue;
      const QDate day = QDate::fromString(Q(item.time.substr(0, 10)), QStringLiteral("yyyy-MM-dd"));
      if (day < start || day > end) continue;
      const auto index = static_cast<std::size_t>(start.daysTo(day));
      auto& counts = e.per_shop[item.shop_name];
      counts.resize(e.days.size());
      ++counts[index];
      ++e.per_day[index];
      if (ParsePriceText(item.price)) ++e.priced;
    }
    return e;
  }
};

TEST_F(ChartTabTest, AllShopsStackTheTenBusiestAndTheRestPerDay) {
  StoreDataset();
  MakeWindow();
  const QDate end = QDate::currentDate();
  const QDate start = end.addDays(-30);
  Generate(start, end);

  // The button shows the chart page with the bar under 超级按钮3.
  EXPECT_EQ(window_->Tabs()->currentWidget(), extras_.charts);
  auto* nav = window_->findChild<QPushButton*>(QStringLiteral("超级按钮3"));
  auto* bar = window_->findChild<QLabel*>(QStringLiteral("导航选中图片框1"));
  EXPECT_EQ(bar->x(), nav->x());
  EXPECT_EQ(bar->width(), nav->width());

  const Expected expected = Count(start, end);
  ASSERT_GT(expected.per_shop.size(), 10u) << "the data set should list items of over ten shops";
  const auto sets = BarSets();
  ASSERT_EQ(sets.size(), 11u);
  EXPECT_EQ(sets.back().first, "其他");

  // Each named segment holds exactly that shop's items per day; 其他 holds the remainder.
  std::vector<int> named_sum(expected.days.size(), 0);
  int smallest_named = INT_MAX;
  std::set<std::string> named;
  for (std::size_t s = 0; s + 1 < sets.size(); ++s) {
    const auto& [label, values] = sets[s];
    ASSERT_TRUE(expected.per_shop.count(label)) << label;
    EXPECT_EQ(values, expected.per_shop.at(label)) << label;
    for (std::size_t d = 0; d < values.size(); ++d) named_sum[d] += values[d];
    int total = 0;
    for (const int v : values) total += v;
    smallest_named = std::min(smallest_named, total);
    named.insert(label);
  }
  for (std::size_t d = 0; d < expected.days.size(); ++d) {
    EXPECT_EQ(sets.back().second.at(d), expected.per_day[d] - named_sum[d]) << expected.days[d];
  }
  // No shop left to 其他 listed more items than a named one.
  for (const auto& [shop, counts] : expected.per_shop) {
    if (named.count(shop)) continue;
    int total = 0;
    for (const int v : counts) total += v;
    EXPECT_LE(total, smallest_named) << shop;
  }

  // Day axis: one category per day of the range.
  const auto axes = extras_.charts->DailyChart()->axes(Qt::Horizontal);
  ASSERT_EQ(axes.size(), 1);
  EXPECT_EQ(qobject_cast<QBarCategoryAxis*>(axes.front())->count(),
            static_cast<int>(expected.days.size()));

  // Price histogram: every priced item of the range in one bin.
  int binned = 0;
  for (const PriceBin& bin : extras_.charts->Data().prices.bins) binned += bin.count;
  EXPECT_EQ(binned, expected.priced);
  EXPECT_TRUE(extras_.charts->Note().isEmpty());

  // Hover texts carry the day, the shop, its count and the day's total.
  const std::size_t today = expected.days.size() - 1;
  EXPECT_EQ(extras_.charts->ArrivalHoverText(0, static_cast<int>(today)),
            Q(expected.days[today] + "\n" + sets[0].first + "：") +
                QString::number(sets[0].second[today]) + QStringLiteral(" 件\n合计：") +
                QString::number(expected.per_day[today]) + QStringLiteral(" 件"));
  EXPECT_TRUE(extras_.charts->PriceHoverText(0).startsWith(QStringLiteral("价格 ")));

  // Optional: a screenshot of the page for the documentation.
  const QString shots = qEnvironmentVariable("QINGHE_SCREENSHOT_DIR");
  if (!shots.isEmpty()) {
    QTest::qWait(200);
    window_->grab().save(shots + QStringLiteral("/chart-tab.png"), "PNG");
  }
}

TEST_F(ChartTabTest, OneShopIsOneSeriesOfItsOwnItems) {
  StoreDataset();
  MakeWindow();
  const QDate end = QDate::currentDate();
  const QDate start = end.addDays(-9);
  const int index = 1;
  const std::string shop_id = window_->ShopComboIds().at(index);
  Generate(start, end, index);
  const Expected expected = Count(start, end, shop_id);
  const auto sets = BarSets();
  ASSERT_EQ(sets.size(), expected.per_shop.size());
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].first, window_->ShopChooser()->itemText(index).toStdString());
  EXPECT_EQ(sets[0].second, expected.per_day);
}

TEST_F(ChartTabTest, AnEmptyRangeShowsEmptyChartsWithANote) {
  StoreDataset();
  MakeWindow();
  Generate(QDate(2001, 1, 1), QDate(2001, 1, 31));
  EXPECT_TRUE(BarSets().empty());
  EXPECT_FALSE(extras_.charts->Note().isEmpty());
  EXPECT_TRUE(extras_.charts->Data().prices.bins.empty());
  EXPECT_TRUE(window_->Messages().ShownTexts().isEmpty());

  // A reversed range says so instead.
  Generate(QDate(2001, 1, 31), QDate(2001, 1, 1));
  EXPECT_TRUE(extras_.charts->Note().contains(QStringLiteral("晚于")));

  // With data again the note goes.
  Generate(QDate::currentDate().addDays(-30), QDate::currentDate());
  EXPECT_TRUE(extras_.charts->Note().isEmpty());
}

TEST_F(ChartTabTest, NavigationButtonShowsThePageAndSavesAPng) {
  StoreDataset();
  MakeWindow();
  QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("超级按钮2")), Qt::LeftButton);
  QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("超级按钮3")), Qt::LeftButton);
  EXPECT_EQ(window_->Tabs()->currentWidget(), extras_.charts);
  QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("超级按钮1")), Qt::LeftButton);
  EXPECT_EQ(window_->Tabs()->currentIndex(), 0);

  Generate(QDate::currentDate().addDays(-30), QDate::currentDate());
  next_save_path_ = QString::fromStdString(Path("chart").string());  // no extension: .png added
  QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("保存图表按钮")),
                    Qt::LeftButton);
  const QImage saved(next_save_path_ + QStringLiteral(".png"));
  ASSERT_FALSE(saved.isNull());
  EXPECT_GT(saved.width(), 600);
  EXPECT_EQ(last_filters_, QStringList{QStringLiteral("PNG 图片 (*.png)")});

  // Cancelling the dialog writes nothing.
  next_save_path_.clear();
  EXPECT_FALSE(extras_.charts->SavePng());
}

TEST_F(ChartTabTest, ASecondClickReplacesTheLoadStillRunning) {
  StoreDataset();
  MakeWindow();
  const QDate end = QDate::currentDate();
  QSignalSpy shown(extras_.charts, &ChartTab::chartsShown);
  window_->EndDateBox()->setDate(end);
  auto* generate = window_->findChild<QPushButton*>(QStringLiteral("推广计划加载数据按钮3"));
  for (int shop = 1; shop <= 3; ++shop) {
    window_->StartDateBox()->setDate(end.addDays(-shop));
    window_->ShopChooser()->setCurrentIndex(shop);
    generate->click();
  }
  window_->StartDateBox()->setDate(end.addDays(-30));
  window_->ShopChooser()->setCurrentIndex(0);
  generate->click();
  ASSERT_TRUE(test::SpinUntil([&] { return !extras_.charts->IsLoading() && !shown.isEmpty(); }));
  QTest::qWait(50);
  EXPECT_EQ(extras_.charts->Data().arrivals.categories.size(), 31u);
  EXPECT_EQ(BarSets().size(), 11u);
  EXPECT_TRUE(extras_.charts->Caption().startsWith(QStringLiteral("全部")));
}

TEST_F(ChartTabTest, AClosedStoreShowsANoteNotACrash) {
  MakeWindow();
  db_.Close();
  Generate(QDate::currentDate().addDays(-3), QDate::currentDate());
  EXPECT_TRUE(BarSets().empty());
  EXPECT_FALSE(extras_.charts->Note().isEmpty());
}

}  // namespace
}  // namespace qinghe
