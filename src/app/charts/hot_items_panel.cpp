/*
 * Shows a ranked list of new items on the chart page. Show stores a shop and a whole-day range in
 * query_. Rank, which also runs when the metric box changes, reads HotNewItems in the background
 * with a limit of kShown and passes the rows to ShowRanked, which fills the tree from
 * HotItemsTable. items_ keeps the rows in list order, so OpenItem can map a double-clicked row
 * back to its item id.
 */
#include "app/charts/hot_items_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/lists/analysis_tab.h"
#include "report/history_tables.h"
#include "store/store.h"

namespace qinghe {
namespace {

QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The metric box is filled in this order, so box index k means kMetrics[k].
constexpr GainMetric kMetrics[] = {GainMetric::kFavs, GainMetric::kSales, GainMetric::kReviews};

}  // namespace

HotItemsPanel::HotItemsPanel(Store& db, QString item_page_origin, QWidget* parent)
    : QWidget(parent), db_(db), item_page_origin_(std::move(item_page_origin)) {
  setObjectName(QStringLiteral("上新热度榜"));
  auto* caption =
      new QLabel(QStringLiteral("上新热度榜（首次记录在所选时间内的新品，按日均增长）"), this);
  metric_box_ = new QComboBox(this);
  metric_box_->setObjectName(QStringLiteral("热度依据框"));
  for (const GainMetric metric : kMetrics) {
    metric_box_->addItem(QString::fromUtf8(GainMetricCaption(metric)));
  }
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("热度榜提示标签"));
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("上新热度榜列表"));
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->header()->setStretchLastSection(false);

  auto* top = new QHBoxLayout();
  top->addWidget(caption, 1);
  top->addWidget(new QLabel(QStringLiteral("依据："), this));
  top->addWidget(metric_box_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addWidget(note_);
  layout->addWidget(list_, 1);

  connect(metric_box_, &QComboBox::currentIndexChanged, this, [this] { Rank(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { OpenItem(list_->indexOfTopLevelItem(item)); });
  Rank();
}

GainMetric HotItemsPanel::Metric() const {
  const int k = metric_box_->currentIndex();
  // With no selection the index is -1, and the metric falls back to favourites.
  return k >= 0 && k < static_cast<int>(std::size(kMetrics)) ? kMetrics[k] : GainMetric::kFavs;
}

void HotItemsPanel::SetMetric(GainMetric metric) {
  for (int k = 0; k < static_cast<int>(std::size(kMetrics)); ++k) {
    // Changing the index emits currentIndexChanged, which re-ranks. A metric not in kMetrics
    // leaves the box as it is.
    if (kMetrics[k] == metric) metric_box_->setCurrentIndex(k);
  }
}

void HotItemsPanel::Show(const std::string& shop_id, QDate start, QDate end) {
  // Start and end become "00:00:00" and "23:59:59" of their days, so both end days are included
  // whole.
  query_.first_seen_from = start.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toStdString();
  query_.first_seen_to = end.toString(QStringLiteral("yyyy-MM-dd 23:59:59")).toStdString();
  query_.shop_ids.clear();
  // "0" leaves shop_ids empty, which puts no shop filter on the query.
  if (shop_id != "0") query_.shop_ids.push_back(shop_id);
  Rank();
}

void HotItemsPanel::Rank() {
  query_.metric = Metric();
  query_.limit = kShown;
  ranks_.Cancel();  // a ranking still being read is superseded
  // Before the first Show there is no range, so the constructor's Rank shows an empty list without
  // reading the store.
  if (query_.first_seen_from.empty()) {
    ShowRanked({});
    return;
  }
  // Until the ranking arrives the list is empty, without the note of an empty range.
  items_.clear();
  list_->clear();
  note_->hide();
  ranks_.Start(
      [&db = db_, query = query_](const std::stop_token&) { return db.HotNewItems(query); },
      [this](std::vector<HotItem> items) { ShowRanked(std::move(items)); });
}

void HotItemsPanel::ShowRanked(std::vector<HotItem> items) {
  items_ = std::move(items);
  const ExportTable table = HotItemsTable(items_, query_.metric);
  QStringList header;
  for (const std::string& title : table.header) header << Text(title);
  list_->clear();
  list_->setHeaderLabels(header);
  for (const auto& row : table.rows) {
    QStringList cells;
    for (const std::string& cell : row) cells << Text(cell);
    list_->addTopLevelItem(new QTreeWidgetItem(cells));
  }
  list_->header()->resizeSections(QHeaderView::ResizeToContents);
  // The id opens with a double click; the title gets a fixed share of the room.
  list_->hideColumn(1);
  list_->header()->resizeSection(2, 180);
  // The note appears only for an empty ranking and is hidden otherwise.
  note_->setText(items_.empty() ? QStringLiteral("所选范围内没有读取过详情的新品") : QString());
  note_->setVisible(items_.empty());
  emit ranked();
}

bool HotItemsPanel::OpenItem(int row) const {
  // Rows outside items_, such as -1 from indexOfTopLevelItem, open nothing and return false.
  if (row < 0 || static_cast<std::size_t>(row) >= items_.size()) return false;
  return OpenItemPageOf(item_page_origin_, Text(items_[static_cast<std::size_t>(row)].item_id));
}

}  // namespace qinghe
