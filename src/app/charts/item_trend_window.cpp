/*
 * Provides a trend window for one item and the context menu that opens it. ItemTrendMenu remembers
 * the right-clicked row, reads that item's history in the background, and opens a new
 * ItemTrendWindow for each finished read. The window turns the readings into series with
 * TrendSeriesOf and draws price, sales, favourites and reviews as lines on a shared time axis.
 * Price uses the left scale and the three counts use the right. Hovering a line writes the nearest
 * reading's value into the label under the chart.
 */
#include "app/charts/item_trend_window.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/lists/list_columns.h"
#include "app/lists/list_table_model.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "base/leading_number.h"
#include "store/item_history_store.h"
#include "store/store.h"

namespace qinghe {
namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Parses the stored reading time in local time. Axis points and hover distances both use these
// milliseconds, so they match.
qint64 MillisOf(const std::string& time) {
  return QDateTime::fromString(Text(time), QString::fromLatin1(kTimeFormat)).toMSecsSinceEpoch();
}

const std::vector<std::optional<double>>& Values(const ItemTrendSeries& data,
                                                 ItemTrendWindow::Series series) {
  // Each vector is indexed like data.times, and an empty entry is a reading without that value.
  // Any series value other than the first three maps to reviews.
  switch (series) {
    case ItemTrendWindow::kPrice:
      return data.price;
    case ItemTrendWindow::kSales:
      return data.sales;
    case ItemTrendWindow::kFavs:
      return data.favs;
    default:
      return data.reviews;
  }
}

QString SeriesName(ItemTrendWindow::Series series) {
  switch (series) {
    case ItemTrendWindow::kPrice:
      return QStringLiteral("促销价");
    case ItemTrendWindow::kSales:
      return QStringLiteral("销量");
    case ItemTrendWindow::kFavs:
      return QStringLiteral("收藏");
    default:
      return QStringLiteral("评价");
  }
}

// A value axis spanning `low` to `high`, with some room above and a readable scale.
QValueAxis* ValueAxis(const QString& title, double low, double high) {
  auto* axis = new QValueAxis();
  axis->setTitleText(title);
  // A series with no values leaves low at +infinity and high at -infinity; this resets them to
  // 0..1 (NaN does the same).
  if (!(low <= high)) {
    low = 0;
    high = 1;
  }
  // The margin is a tenth of the span, but at least 1. Low 10 and high 30 give 8..32; low and high
  // both 5 give 4..6.
  const double room = std::max((high - low) * 0.1, 1.0);
  // The axis never starts below zero, even when the margin would push it there.
  axis->setRange(std::max(0.0, low - room), high + room);
  axis->applyNiceNumbers();
  return axis;
}

}  // namespace

ItemTrendWindow::ItemTrendWindow(const QString& item_id, const QString& title,
                                 const QPixmap& thumbnail, std::span<const ItemReading> readings,
                                 SavePathChooser chooser, MessageBoxes* messages, QWidget* parent)
    : QWidget(parent, Qt::Window),
      item_id_(item_id),
      data_(TrendSeriesOf(readings)),
      chooser_(chooser ? std::move(chooser) : SavePathChooser(AskSavePath)),
      messages_(messages) {
  setObjectName(QStringLiteral("趋势窗口"));
  // The window deletes itself when closed. Qt::Window makes it a separate top-level window even
  // though it has a parent.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("查看趋势 - ") + title);
  resize(900, 560);

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("趋势缩略图"));
  picture->setFixedSize(50, 50);
  // The thumbnail is fitted inside 50x50 with its aspect ratio kept.
  picture->setPixmap(thumbnail.scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  QString caption = title + QStringLiteral("\n宝贝id：") + item_id;
  // The removal time is added to the caption only when the item was recorded as gone.
  if (!data_.gone_time.empty()) caption += QStringLiteral("　已下架：") + Text(data_.gone_time);
  auto* title_label = new QLabel(caption, this);
  title_label->setObjectName(QStringLiteral("趋势标题"));
  title_label->setWordWrap(true);
  auto* save = new QPushButton(QStringLiteral("保存为PNG"), this);
  save->setObjectName(QStringLiteral("保存趋势图按钮"));
  hover_ = new QLabel(this);
  hover_->setObjectName(QStringLiteral("趋势数值标签"));

  auto* view = new QChartView(new QChart(), this);
  view->setObjectName(QStringLiteral("趋势图表"));
  view->setRenderHint(QPainter::Antialiasing);
  chart_view_ = view;

  auto* top = new QHBoxLayout();
  top->addWidget(picture);
  top->addWidget(title_label, 1);
  top->addWidget(save);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(view, 1);
  layout->addWidget(hover_);
  BuildChart();
  connect(save, &QPushButton::clicked, this, [this] { SavePng(); });
}

QChart* ItemTrendWindow::Chart() const {
  return static_cast<QChartView*>(chart_view_)->chart();
}

void ItemTrendWindow::BuildChart() {
  QChart* chart = Chart();
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->legend()->setAlignment(Qt::AlignBottom);
  // With no readings, the title says so; the axes and empty lines are still built.
  if (data_.times.empty()) chart->setTitle(QStringLiteral("还没有这件宝贝的详情记录"));

  auto* time_axis = new QDateTimeAxis();
  time_axis->setFormat(QStringLiteral("MM-dd"));
  time_axis->setTitleText(QStringLiteral("读取时间"));
  chart->addAxis(time_axis, Qt::AlignBottom);
  if (!data_.times.empty()) {
    const qint64 first = MillisOf(data_.times.front());
    // A single reading, or one that ends where it starts, is widened to one hour so the axis has a
    // range.
    const qint64 last = std::max(MillisOf(data_.times.back()), first + qint64{3600} * 1000);
    time_axis->setRange(QDateTime::fromMSecsSinceEpoch(first),
                        QDateTime::fromMSecsSinceEpoch(last));
    // About one tick a day for short histories, so no two ticks carry the same date.
    const auto days = static_cast<int>((last - first) / (qint64{24} * 3600 * 1000));
    // Gives one tick per day plus one, kept between 2 and 8. A 3-day history gets 4 ticks; 20 days
    // gets 8.
    time_axis->setTickCount(std::clamp(days + 1, 2, 8));
  }

  // Starting at the infinities lets the first value replace them. Price and counts keep separate
  // extremes because they use separate axes.
  double price_low = std::numeric_limits<double>::infinity();
  double price_high = -price_low;
  double count_low = price_low;
  double count_high = -price_low;
  for (int s = 0; s < kSeriesCount; ++s) {
    const auto series = static_cast<Series>(s);
    auto* line = new QLineSeries();
    line->setName(SeriesName(series));
    line->setPointsVisible(true);
    const auto& values = Values(data_, series);
    for (std::size_t k = 0; k < values.size(); ++k) {
      // A reading without this value adds no point, and the line joins the neighbouring points.
      if (!values[k]) continue;
      line->append(static_cast<qreal>(MillisOf(data_.times[k])), *values[k]);
      double& low = series == kPrice ? price_low : count_low;
      double& high = series == kPrice ? price_high : count_high;
      low = std::min(low, *values[k]);
      high = std::max(high, *values[k]);
    }
    chart->addSeries(line);
    line->attachAxis(time_axis);
    // The point is in chart values, so its x is milliseconds. The search skips readings that lack
    // this series' value.
    connect(line, &QLineSeries::hovered, this, [this, series](const QPointF& point, bool state) {
      if (!state) return;
      // The reading nearest the mouse along the time axis.
      int nearest = -1;
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t k = 0; k < data_.times.size(); ++k) {
        const double distance =
            std::fabs(static_cast<double>(MillisOf(data_.times[k])) - point.x());
        if (distance < best && Values(data_, series)[k]) {
          best = distance;
          nearest = static_cast<int>(k);
        }
      }
      if (nearest >= 0) hover_->setText(HoverText(series, nearest));
    });
  }
  QValueAxis* price_axis = ValueAxis(QStringLiteral("促销价（元）"), price_low, price_high);
  QValueAxis* count_axis = ValueAxis(QStringLiteral("销量 / 收藏 / 评价"), count_low, count_high);
  chart->addAxis(price_axis, Qt::AlignLeft);
  chart->addAxis(count_axis, Qt::AlignRight);
  const QList<QAbstractSeries*> all = chart->series();
  // A series' position equals its Series value because the lines were added in loop order, so only
  // the kPrice line gets the price axis.
  for (int s = 0; s < all.size(); ++s) all[s]->attachAxis(s == kPrice ? price_axis : count_axis);
}

QString ItemTrendWindow::HoverText(Series series, int index) const {
  const auto& values = Values(data_, series);
  // Out-of-range indexes and readings without this value give an empty text.
  if (index < 0 || static_cast<std::size_t>(index) >= values.size() || !values[index]) return {};
  return Text(data_.times[static_cast<std::size_t>(index)]) + QStringLiteral("　") +
         SeriesName(series) + QStringLiteral("：") + Text(NumberText(*values[index]));
}

bool ItemTrendWindow::SavePng(QString path) {
  if (path.isEmpty()) {
    path =
        chooser_(this, QStringLiteral("保存趋势图"),
                 QDir::home().filePath(QStringLiteral("趋势_") + item_id_ + QStringLiteral(".png")),
                 {QStringLiteral("PNG 图片 (*.png)")});
    if (path.isEmpty()) return false;
  }
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  // Grabs the whole window, so the picture includes the thumbnail, caption and hover label with
  // the chart.
  const bool saved = grab().save(path, "PNG");
  if (!saved && messages_ != nullptr) {
    messages_->Show(QStringLiteral("趋势图保存失败：") + path, MessageKind::kOkExclamation);
  }
  return saved;
}

ItemTrendMenu::ItemTrendMenu(MainWindow& window, Store& db, SavePathChooser chooser)
    : QObject(&window), window_(window), db_(db), chooser_(std::move(chooser)) {
  QTreeView* view = window.ItemListView();
  menu_ = new QMenu(&window);
  menu_->setObjectName(QStringLiteral("宝贝菜单"));
  QAction* trend = menu_->addAction(QStringLiteral("查看趋势"));
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
    const QModelIndex index = view->indexAt(pos);
    // The row is stored so the menu's action opens the trend of the row that was right-clicked.
    if (!index.isValid()) return;  // only a row has a trend
    menu_row_ = index.row();
    menu_->popup(view->viewport()->mapToGlobal(pos));
  });
  connect(trend, &QAction::triggered, this, [this] { OpenTrend(menu_row_); });
}

bool ItemTrendMenu::OpenTrend(int row) {
  ListTableModel* model = window_.ItemList();
  if (row < 0 || row >= model->rowCount()) return false;
  const QString item_id = model->Cell(row, kItemIdColumn).trimmed();
  const QString title = model->Cell(row, ColumnIndex(ItemColumn::kTitle));
  const QPixmap thumbnail = model->RowPicture(row);
  QTreeView* view = window_.ItemListView();
  // reading_ counts reads in flight. The first sets the busy cursor and the last clears it, so two
  // overlapping opens keep it busy until both have finished.
  if (reading_++ == 0) view->setCursor(Qt::BusyCursor);
  reads_.Start([&db = db_,
                id = item_id.toStdString()](const std::stop_token&) { return db.ItemHistory(id); },
               [this, view, item_id, title, thumbnail](const std::vector<ItemReading>& readings) {
                 if (--reading_ == 0) view->unsetCursor();
                 // The main window is the parent, and the trend window deletes itself on close. An
                 // empty chooser becomes AskSavePath inside the window.
                 auto* trend = new ItemTrendWindow(item_id, title, thumbnail, readings, chooser_,
                                                   &window_.Messages(), &window_);
                 trend->show();
                 emit trendOpened(trend);
               });
  return true;
}

}  // namespace qinghe
