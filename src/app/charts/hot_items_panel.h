#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "app/background_work.h"
#include "store/item_trends_store.h"

class QComboBox;
class QLabel;
class QTreeWidget;

namespace qinghe {

class Store;

// "上新热度榜" on the chart page: the 20 items first read in the chosen range and shop that
// gained most per day since, by favourites (switchable to sales or reviews), with shop, price,
// first-read date and the gain. A double click opens the item's page. The ranking is read off
// the UI thread (on a database server a network round trip); the list stays empty until it
// arrives, and a newer ranking supersedes one still being read.
class HotItemsPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::size_t kShown = 20;

  HotItemsPanel(Store& db, QString item_page_origin, QWidget* parent = nullptr);

  // Ranks the items of `shop_id` ("0": all shops) first read from `start` to `end` (whole days).
  void Show(const std::string& shop_id, QDate start, QDate end);

  GainMetric Metric() const;
  void SetMetric(GainMetric metric);
  const std::vector<HotItem>& Items() const { return items_; }
  QTreeWidget* List() const { return list_; }

  // Opens the page of the item in row `row` of the list; false when there is none.
  bool OpenItem(int row) const;

 signals:
  // The list shows the ranking of the last Show or metric change.
  void ranked();

 private:
  void Rank();
  void ShowRanked(std::vector<HotItem> items);

  Store& db_;
  QString item_page_origin_;
  HotItemQuery query_;
  std::vector<HotItem> items_;
  QComboBox* metric_box_ = nullptr;
  QLabel* note_ = nullptr;
  QTreeWidget* list_ = nullptr;
  BackgroundWork ranks_{this};
};

}  // namespace qinghe
