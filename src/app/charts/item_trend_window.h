#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <span>

#include "app/background_work.h"
#include "app/lists/export_list.h"
#include "report/history_tables.h"

class QChart;
class QLabel;
class QMenu;
class QPushButton;

namespace qinghe {

class Store;
class MainWindow;
class MessageBoxes;

// The window of "查看趋势": one item's promotion price, sales, favourites and reviews over time
// in one chart with a shared time axis (the price on the left scale, the counts on the right),
// the item's thumbnail and title above it. Hovering a line shows the reading nearest the mouse;
// "保存为PNG" saves the window's picture.
class ItemTrendWindow : public QWidget {
  Q_OBJECT

 public:
  // The series in the chart's order.
  enum Series { kPrice = 0, kSales, kFavs, kReviews, kSeriesCount };

  ItemTrendWindow(const QString& item_id, const QString& title, const QPixmap& thumbnail,
                  std::span<const ItemReading> readings, SavePathChooser chooser,
                  MessageBoxes* messages, QWidget* parent = nullptr);

  QString ItemId() const { return item_id_; }
  QChart* Chart() const;
  const ItemTrendSeries& Data() const { return data_; }

  // The text shown when hovering reading `index` of a series: its time and value.
  QString HoverText(Series series, int index) const;

  // Saves the window's picture as PNG; asks for the path when `path` is empty.
  bool SavePng(QString path = {});

 private:
  void BuildChart();

  QString item_id_;
  ItemTrendSeries data_;
  SavePathChooser chooser_;
  MessageBoxes* messages_;
  QLabel* hover_ = nullptr;
  QWidget* chart_view_ = nullptr;
};

// Gives 宝贝列表框 a context menu (宝贝菜单) with "查看趋势", which opens an ItemTrendWindow on the
// row under the mouse with its readings from the store. The readings are read off the UI thread
// (on a database server a network round trip); the list shows the busy cursor until they have
// arrived and the window opens. Owned by the window.
class ItemTrendMenu : public QObject {
  Q_OBJECT

 public:
  ItemTrendMenu(MainWindow& window, Store& db, SavePathChooser chooser);
  QMenu* Menu() const { return menu_; }

  // Reads the readings of a row of the item list and opens its trend window when they arrive
  // (trendOpened). False, and nothing read, when the row does not exist.
  bool OpenTrend(int row);

 signals:
  void trendOpened(ItemTrendWindow* trend);

 private:
  MainWindow& window_;
  Store& db_;
  SavePathChooser chooser_;
  QMenu* menu_ = nullptr;
  int menu_row_ = -1;
  int reading_ = 0;  // trends whose readings are on their way
  BackgroundWork reads_{this};
};

}  // namespace qinghe
