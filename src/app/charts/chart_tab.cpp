/*
 * Builds the "分析图表" page: a caption, a save button, a note line, and two chart views stacked
 * beside the hot-items panel. Generate starts a background read that feeds each analysis row into
 * a ChartBuilder. The finished ChartData goes to Show, which stores it in data_, sets the caption
 * and note, and rebuilds both charts from data_. The hover tooltips read the same data_, so they
 * describe the charts last built. InstallChartTab puts the page into the main window and wires the
 * navigation and "生成图表" buttons to it.
 */
#include "app/charts/chart_tab.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "app/charts/hot_items_panel.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "store/analysis_store.h"

namespace qinghe {
namespace {

// Page index of the chart page in 选择夹1 (after "监控店铺" and "店铺新品分析").
constexpr int kChartPageIndex = 2;

// Converts by pointer and length, so a view that is not zero-terminated converts correctly.
QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Day labels "MM-dd" while they stay unique in the range, else the full dates.
QStringList CategoryLabels(const ArrivalChart& chart) {
  QStringList labels;
  for (const std::string& c : chart.categories) labels << Text(c);
  // Month buckets keep their labels exactly as the chart data gives them.
  if (chart.bucket != ArrivalBucket::kDay) return labels;
  QStringList short_labels;
  // Dropping the first five characters removes the year and its dash, so "yyyy-MM-dd" becomes
  // "MM-dd".
  for (const QString& label : labels) short_labels << label.mid(5);
  const QSet<QString> unique(short_labels.begin(), short_labels.end());
  // A range longer than a year repeats a month and day, so the set comes out smaller than the list
  // and the full dates are kept to tell the bars apart.
  return unique.size() == short_labels.size() ? short_labels : labels;
}

// Empties a chart for new data: series and axes go.
void ClearChart(QChart* chart) {
  // removeAllSeries deletes the series. removeAxis hands each axis back to the caller, which is
  // why every axis is deleted explicitly.
  chart->removeAllSeries();
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }
}

QValueAxis* CountAxis(int highest) {
  auto* axis = new QValueAxis();
  axis->setLabelFormat(QStringLiteral("%d"));
  axis->setMin(0);
  if (highest <= 5) {
    axis->setMax(std::max(highest, 1));
    axis->setTickCount(std::max(highest, 1) + 1);
  } else {
    axis->setMax(highest);
    axis->applyNiceNumbers();
  }
  return axis;
}

// Each view owns its chart. With animation off, a rebuilt chart is drawn in its final form at
// once.
QChartView* MakeView(QWidget* parent) {
  auto* chart = new QChart();
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setAnimationOptions(QChart::NoAnimation);
  auto* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  return view;
}

}  // namespace

// An empty chooser is replaced by AskSavePath. last_folder_ starts at the home directory and is
// where the save dialog first proposes a file.
ChartTab::ChartTab(Store& db, SavePathChooser chooser, MessageBoxes* messages,
                   QString item_page_origin, QWidget* parent)
    : QWidget(parent),
      db_(db),
      chooser_(chooser ? std::move(chooser) : SavePathChooser(AskSavePath)),
      messages_(messages),
      last_folder_(QDir::homePath()) {
  setObjectName(QStringLiteral("分析图表页"));
  caption_ =
      new QLabel(QStringLiteral("在“店铺新品分析”页选择店铺和时间范围，然后点击“生成图表”"), this);
  caption_->setObjectName(QStringLiteral("图表说明标签"));
  save_button_ = new QPushButton(QStringLiteral("保存为PNG"), this);
  save_button_->setObjectName(QStringLiteral("保存图表按钮"));
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("图表提示标签"));
  note_->setAlignment(Qt::AlignCenter);
  note_->setStyleSheet(QStringLiteral("color: rgb(255,128,0); font-weight: bold;"));
  note_->hide();

  charts_ = new QWidget(this);
  arrival_view_ = MakeView(charts_);
  arrival_view_->setObjectName(QStringLiteral("每日上新图表"));
  price_view_ = MakeView(charts_);
  price_view_->setObjectName(QStringLiteral("价格分布图表"));
  auto* charts_layout = new QVBoxLayout(charts_);
  charts_layout->setContentsMargins(0, 0, 0, 0);
  charts_layout->addWidget(arrival_view_, 3);
  charts_layout->addWidget(price_view_, 2);

  auto* top = new QHBoxLayout();
  top->addWidget(caption_, 1);
  top->addWidget(save_button_);
  hot_items_ = new HotItemsPanel(db_, std::move(item_page_origin), this);
  auto* body = new QHBoxLayout();
  body->addWidget(charts_, 1);
  body->addWidget(hot_items_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(top);
  layout->addWidget(note_);
  layout->addLayout(body, 1);

  connect(save_button_, &QPushButton::clicked, this, [this] { SavePng(); });
  // Draws empty axes and keeps the hint as the caption. Empty categories make Show raise the
  // "start after end" note, so the note is hidden again on the next line.
  Show(ChartData{}, caption_->text());
  note_->hide();
}

QChart* ChartTab::DailyChart() const {
  return arrival_view_->chart();
}

QChart* ChartTab::PriceChart() const {
  return price_view_->chart();
}

QString ChartTab::Note() const {
  // A hidden note reads as an empty string, so callers can tell whether any note applies.
  return note_->isHidden() ? QString() : note_->text();
}

QString ChartTab::Caption() const {
  return caption_->text();
}

void ChartTab::Generate(const std::string& shop_id, const QString& shop_label, QDate start,
                        QDate end) {
  // A load still running is told to stop and finishes unseen.
  loads_.Cancel();
  const QString caption = QStringLiteral("%1　%2 至 %3")
                              .arg(shop_label, start.toString(QStringLiteral("yyyy-MM-dd")),
                                   end.toString(QStringLiteral("yyyy-MM-dd")));
  // Cleared only in the delivery callback, so IsLoading stays true for as long as the caption
  // carries the loading suffix.
  loading_ = true;
  caption_->setText(caption + QStringLiteral("　正在生成图表…"));

  // The hot list ranks the same shop and range through its own background work, separately from
  // the chart load.
  hot_items_->Show(shop_id, start, end);
  // shop_id, from and to are captured by value because the load may run after Generate has
  // returned.
  const std::string from = start.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  const std::string to = end.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  // The items are counted as they are read, never held together, so a long range of a busy
  // store costs little memory.
  loads_.Start(
      [&db = db_, shop_id, from, to](const std::stop_token& stop) -> std::optional<ChartData> {
        ChartBuilder builder(from, to);
        const bool read = ForEachAnalysisRow(db, from, to, shop_id, [&](const ItemRecord& item) {
          // Checking the token on every row lets a cancelled load stop at its next row; returning
          // false ends the row loop.
          if (stop.stop_requested()) return false;
          builder.Add(item);
          return true;
        });
        // When the row read reports failure, no data comes back, and the delivery callback shows
        // the database-read note.
        if (!read) return std::nullopt;
        return builder.Finish();
      },
      [this, caption](const std::optional<ChartData>& data) {
        // The captured caption has no loading suffix, so Show replaces "正在生成图表…" with the final
        // caption.
        loading_ = false;
        if (data) {
          Show(*data, caption);
        } else {
          ShowFailure(QStringLiteral("本地数据库无法读取，不能生成图表"));
        }
      });
}

void ChartTab::ShowFailure(const QString& note) {
  // Resetting data_ makes every hover text empty for the cleared charts. chartsShown is still
  // emitted so anything waiting learns that the load ended.
  data_ = ChartData{};
  ClearChart(DailyChart());
  ClearChart(PriceChart());
  note_->setText(note);
  note_->show();
  emit chartsShown();
}

void ChartTab::Show(const ChartData& data, const QString& caption) {
  data_ = data;
  const ArrivalChart& arrivals = data_.arrivals;
  // The item count is added only when there are categories to count over.
  caption_->setText(arrivals.categories.empty()
                        ? caption
                        : caption + QStringLiteral("　共 %1 件新品").arg(arrivals.total));
  // An empty category list is treated as a reversed range. Categories with no items at all get the
  // second note instead.
  if (arrivals.categories.empty()) {
    note_->setText(QStringLiteral("开始日期晚于结束日期，没有可以显示的数据"));
    note_->show();
  } else if (data_.Empty()) {
    note_->setText(QStringLiteral("所选店铺在这段时间内没有上新的宝贝"));
    note_->show();
  } else {
    note_->hide();
  }
  BuildDailyChart();
  BuildPriceChart();
  emit chartsShown();
}

// Stacks one bar set per arrival series, so each bar is as tall as its category total. The title
// follows the bucket: per day or per month.
void ChartTab::BuildDailyChart() {
  QChart* chart = DailyChart();
  ClearChart(chart);
  const ArrivalChart& arrivals = data_.arrivals;
  chart->setTitle(arrivals.bucket == ArrivalBucket::kDay ? QStringLiteral("每日上新数量")
                                                         : QStringLiteral("每月上新数量"));
  auto* series = new QStackedBarSeries();
  for (const ArrivalSeries& s : arrivals.series) {
    auto* set = new QBarSet(Text(s.label));
    // Only the catch-all series, with no shop id and the other-shops label, is grey; the others
    // keep the theme colours.
    if (s.shop_id.empty() && s.label == kOtherShopsLabel) set->setColor(QColor(170, 170, 170));
    for (const int count : s.counts) set->append(count);
    series->append(set);
  }
  chart->addSeries(series);

  auto* days = new QBarCategoryAxis();
  days->append(CategoryLabels(arrivals));
  // With more than 16 categories the labels turn vertical so neighbours do not overlap.
  if (arrivals.categories.size() > 16) days->setLabelsAngle(-90);
  chart->addAxis(days, Qt::AlignBottom);
  series->attachAxis(days);
  // The scale uses the largest stacked total, not the largest segment, because stacked bars reach
  // the total. No totals gives 0, and CountAxis turns that into 0..1.
  const int highest = arrivals.totals.empty()
                          ? 0
                          : *std::max_element(arrivals.totals.begin(), arrivals.totals.end());
  QValueAxis* counts = CountAxis(highest);
  counts->setTitleText(QStringLiteral("件"));
  chart->addAxis(counts, Qt::AlignLeft);
  series->attachAxis(counts);
  chart->legend()->setVisible(!arrivals.series.empty());

  // The connection ends when ClearChart deletes this series. indexOf gives the set's position,
  // which matches arrivals.series because the sets were appended in that order.
  connect(series, &QAbstractBarSeries::hovered, this,
          [this, series](bool status, int index, QBarSet* set) {
            if (!status) {
              QToolTip::hideText();
              return;
            }
            QToolTip::showText(
                QCursor::pos(),
                ArrivalHoverText(static_cast<int>(series->barSets().indexOf(set)), index),
                arrival_view_);
          });
}

// Draws one bar per price bin from a single set. Items without a price get no bar and are counted
// in the title instead. A bar width of 0.95 puts the bars almost edge to edge.
void ChartTab::BuildPriceChart() {
  QChart* chart = PriceChart();
  ClearChart(chart);
  const PriceHistogram& prices = data_.prices;
  QString title = QStringLiteral("价格分布（原价，元）");
  if (prices.unpriced > 0) title += QStringLiteral("　另有 %1 件没有价格").arg(prices.unpriced);
  chart->setTitle(title);
  auto* series = new QBarSeries();
  auto* set = new QBarSet(QStringLiteral("宝贝数量"));
  QStringList labels;
  int highest = 0;
  for (const PriceBin& bin : prices.bins) {
    set->append(bin.count);
    labels << Text(bin.label);
    highest = std::max(highest, bin.count);
  }
  series->append(set);
  series->setBarWidth(0.95);
  chart->addSeries(series);
  auto* bins = new QBarCategoryAxis();
  bins->append(labels);
  chart->addAxis(bins, Qt::AlignBottom);
  series->attachAxis(bins);
  QValueAxis* counts = CountAxis(highest);
  chart->addAxis(counts, Qt::AlignLeft);
  series->attachAxis(counts);
  chart->legend()->setVisible(false);

  connect(series, &QAbstractBarSeries::hovered, this, [this](bool status, int index, QBarSet*) {
    if (!status) {
      QToolTip::hideText();
      return;
    }
    QToolTip::showText(QCursor::pos(), PriceHoverText(index), price_view_);
  });
}

QString ChartTab::ArrivalHoverText(int series_index, int category) const {
  const ArrivalChart& arrivals = data_.arrivals;
  // Indexes outside the current data, as after a rebuild or for -1, give an empty text.
  // QToolTip::showText hides the tooltip when the text is empty.
  if (series_index < 0 || series_index >= static_cast<int>(arrivals.series.size()) ||
      category < 0 || category >= static_cast<int>(arrivals.categories.size())) {
    return {};
  }
  const auto c = static_cast<std::size_t>(category);
  const ArrivalSeries& s = arrivals.series[static_cast<std::size_t>(series_index)];
  // For example, segment 1 of category 2 gives the category, the series label with its count, and
  // the category total on three lines.
  return QStringLiteral("%1\n%2：%3 件\n合计：%4 件")
      .arg(Text(arrivals.categories[c]), Text(s.label))
      .arg(s.counts[c])
      .arg(arrivals.totals[c]);
}

QString ChartTab::PriceHoverText(int bin) const {
  const PriceHistogram& prices = data_.prices;
  // With no priced items the text stays empty, which also avoids dividing by zero.
  if (bin < 0 || bin >= static_cast<int>(prices.bins.size()) || prices.priced == 0) return {};
  const PriceBin& b = prices.bins[static_cast<std::size_t>(bin)];
  // The share is taken over priced items only. For example, a bin count of 3 out of 12 priced
  // items shows "25.0%".
  return QStringLiteral("价格 %1 元：%2 件（%3%）")
      .arg(Text(b.label))
      .arg(b.count)
      .arg(100.0 * b.count / prices.priced, 0, 'f', 1);
}

bool ChartTab::SavePng(QString path) {
  if (path.isEmpty()) {
    path = chooser_(this, QStringLiteral("保存图表"),
                    QDir(last_folder_).filePath(QStringLiteral("上新图表.png")),
                    {QStringLiteral("PNG 图片 (*.png)")});
    // A cancelled dialog returns an empty path, and nothing is saved.
    if (path.isEmpty()) return false;
  }
  // "a/chart" becomes "a/chart.png". A path with another suffix keeps it but is still written in
  // PNG format.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  // Grabs the charts_ container, so the picture holds both views at their current size but not the
  // caption or the hot list.
  const bool saved = charts_->grab().save(path, "PNG");
  if (saved) {
    // The folder is remembered only after a successful save, so the next dialog starts there.
    last_folder_ = QFileInfo(path).absolutePath();
  } else if (messages_ != nullptr) {
    messages_->Show(QStringLiteral("图表保存失败：") + path, MessageKind::kOkExclamation);
  }
  return saved;
}

ChartTab* InstallChartTab(MainWindow& window, Store& db, SavePathChooser chooser,
                          QString item_page_origin) {
  // The page is created without a parent; insertTab makes the tab widget its parent, and so the
  // window owns it.
  auto* tab = new ChartTab(db, std::move(chooser), &window.Messages(), std::move(item_page_origin));
  QTabWidget* tabs = window.Tabs();
  tabs->insertTab(kChartPageIndex, tab, QStringLiteral("分析图表"));

  // Buttons are found by object name. A missing button only drops its wiring; the page is still
  // installed.
  auto* nav = window.findChild<QPushButton*>(QStringLiteral("超级按钮3"));
  auto* bar = window.findChild<QWidget*>(QStringLiteral("导航选中图片框1"));
  const auto show_page = [tabs, tab, nav, bar] {
    if (nav != nullptr && bar != nullptr) {
      // Moves the bar sideways to the button's x and width while keeping its own y and height.
      bar->setGeometry(nav->x(), bar->y(), nav->width(), bar->height());
    }
    tabs->setCurrentWidget(tab);
  };
  if (nav != nullptr) QObject::connect(nav, &QPushButton::clicked, tab, show_page);

  if (auto* generate = window.findChild<QPushButton*>(QStringLiteral("推广计划加载数据按钮3"))) {
    QObject::connect(generate, &QPushButton::clicked, tab, [&window, tab, show_page] {
      // The analysis tab's choice; with no shop chosen (the store did not open) all shops.
      const std::string shop_id = window.SelectedShopId().value_or("0");
      QString label = window.ShopChooser()->currentText();
      // An empty shop label is shown as "全部" in the caption.
      if (label.isEmpty()) label = QStringLiteral("全部");
      tab->Generate(shop_id, label, window.StartDateBox()->date(), window.EndDateBox()->date());
      // The page is shown right after the load starts, so the user sees the loading caption.
      show_page();
    });
  }
  return tab;
}

}  // namespace qinghe
