#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <string>

#include "app/background_work.h"
#include "app/lists/export_list.h"
#include "report/chart_data.h"

class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QPushButton;

namespace qinghe {

class HotItemsPanel;
class Store;
class MainWindow;

// The marketplace's item pages (an item's page is this + "/item.htm?id=" + its id).
inline constexpr const char* kItemPageOrigin = "https://item.taobao.com";
class MessageBoxes;

// The page "分析图表": new arrivals per day of the chosen shop and range as stacked bars (one
// bar segment per shop, the ten busiest shops and "其他"), and the price distribution of those
// items as a histogram. Hovering a bar shows its numbers; "保存为PNG" saves both charts as one
// picture. A range without items shows empty charts with a note saying so.
class ChartTab : public QWidget {
  Q_OBJECT

 public:
  // `messages` shows a failed save; may be null. `item_page_origin`: where the hot list's
  // double click opens an item page.
  ChartTab(Store& db, SavePathChooser chooser, MessageBoxes* messages,
           QString item_page_origin = QString::fromLatin1(kItemPageOrigin),
           QWidget* parent = nullptr);
  // Going, the page stops the loads still running and waits for them (each ends at its next
  // row), so none reads the store after the page is gone.

  // Reads the items of `shop_id` ("0": all shops) from `start` to `end` in the background and
  // shows their charts; a load still running is dropped. `shop_label` names the choice in the
  // caption. Emits chartsShown when done. The hot list ranks the same choice at once.
  void Generate(const std::string& shop_id, const QString& shop_label, QDate start, QDate end);
  bool IsLoading() const { return loading_; }

  // Shows chart data at once.
  void Show(const ChartData& data, const QString& caption);

  const ChartData& Data() const { return data_; }
  HotItemsPanel* HotItems() const { return hot_items_; }
  QChart* DailyChart() const;
  QChart* PriceChart() const;
  // The note over the charts ("所选时间范围内没有新品…"); empty while there is data.
  QString Note() const;
  QString Caption() const;

  // The texts shown when hovering a bar: segment `series_index` of the day (or month)
  // `category`; price bin `bin`.
  QString ArrivalHoverText(int series_index, int category) const;
  QString PriceHoverText(int bin) const;

  // Saves both charts as one PNG picture; asks for the path when `path` is empty.
  bool SavePng(QString path = {});

 signals:
  void chartsShown();

 private:
  void BuildDailyChart();
  void BuildPriceChart();
  void ShowFailure(const QString& note);

  Store& db_;
  SavePathChooser chooser_;
  MessageBoxes* messages_;
  ChartData data_;
  QLabel* caption_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* save_button_ = nullptr;
  QWidget* charts_ = nullptr;
  QChartView* arrival_view_ = nullptr;
  QChartView* price_view_ = nullptr;
  HotItemsPanel* hot_items_ = nullptr;
  QString last_folder_;
  bool loading_ = false;        // the newest Generate has not shown its charts yet
  BackgroundWork loads_{this};  // the newest load delivers; older ones are cancelled
};

// Adds the page as the third page of 选择夹1 and connects 超级按钮3 ("分析图表": shows the page
// and moves the selection bar under the button) and 推广计划加载数据按钮3 ("生成图表": charts of
// the analysis tab's shop choice and date range, then shows the page). The page is owned by the
// window. An empty chooser means AskSavePath.
ChartTab* InstallChartTab(MainWindow& window, Store& db, SavePathChooser chooser = {},
                          QString item_page_origin = QString::fromLatin1(kItemPageOrigin));

}  // namespace qinghe
