// Speed of the window (offscreen): start-up with 1,000 shops, the list refresh with cached logos
// and the longest stall of the UI thread meanwhile, appending and sorting 10,000 rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <string>

#include "app/lists/list_columns.h"
#include "app/lists/list_sorting.h"
#include "app/lists/list_table_model.h"
#include "app/lists/picture_loader.h"
#include "app/main_window.h"
#include "app/program.h"
#include "store/empty_store.h"
#include "store/sqlite_store.h"

namespace qinghe {
namespace {

bool SpinUntil(const std::function<bool()>& done, int timeout_ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

std::string Jpeg(int k) {
  QImage image(120, 120, QImage::Format_RGB32);
  image.fill(QColor(k * 37 % 255, k * 91 % 255, 160));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes.toStdString();
}

// A data folder with `shops` shops whose logos are already in the picture cache. The logo
// addresses point at a closed port, so nothing but the cache can answer them.
void MakeStore(const QString& folder, int shops) {
  SqliteStore db;
  const std::filesystem::path path = std::filesystem::path(folder.toStdString());
  OpenLocalStore(db, path / "sj.db");
  db.Db().Execute("begin");
  PictureLoader namer(path / "pictures", [](auto&, auto&, auto&) {});
  for (int k = 0; k < shops; ++k) {
    const std::string logo = "http://127.0.0.1:9/pic/shop/" + std::to_string(k) + ".jpg";
    db.InsertShop("店铺" + std::to_string(k), "浙江 杭州", "100", std::to_string(100000 + k), logo,
                  "2024-01-01 10:00:00");
    QSaveFile file(
        QString::fromStdString(namer.CacheFileOf(QString::fromStdString(logo)).string()));
    file.open(QIODevice::WriteOnly);
    const std::string bytes = Jpeg(k);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.commit();
  }
  db.Db().Execute("commit");
  db.Close();
}

// From the start of the program to the window shown; then to the last row of the shop list,
// and to the last logo; the longest gap between two ticks of a 1 ms timer meanwhile.
void BM_StartupAndRefreshThousandShops(benchmark::State& state) {
  const int shops = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  MakeStore(dir.path(), shops);
  double shown_ms = 0, rows_ms = 0, logos_ms = 0, max_gap_ms = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    auto context = std::make_unique<ProgramContext>();
    ProgramOptions options;
    options.data_dir = dir.path();
    QString error;
    PrepareProgram(*context, options, &error);
    OnMainWindowCreated(*context);
    context->window->show();
    QCoreApplication::processEvents();
    shown_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    qint64 last_tick = clock.nsecsElapsed();
    qint64 max_gap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      max_gap = std::max(max_gap, now - last_tick);
      last_tick = now;
    });
    ticker.start(1);
    ListTableModel* list = context->window->ShopList();
    SpinUntil([&] { return list->rowCount() == shops; });
    rows_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    SpinUntil([&] { return list->rowCount() > 0 && list->HasLoadedPicture(list->rowCount() - 1); });
    logos_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    ticker.stop();
    max_gap_ms = static_cast<double>(max_gap) / 1e6;
    ProgramExit(*context);
  }
  state.counters["shown_ms"] = shown_ms;
  state.counters["rows_ms"] = rows_ms;
  state.counters["logos_ms"] = logos_ms;
  state.counters["max_ui_gap_ms"] = max_gap_ms;
}
BENCHMARK(BM_StartupAndRefreshThousandShops)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

std::vector<ListTableModel::Cells> ItemRows(int n) {
  std::vector<ListTableModel::Cells> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto& r = rows[static_cast<std::size_t>(i)];
    r[kItemIdColumn] = QString::number(600000000000LL + i);
    r[2] = QStringLiteral("宝贝标题 %1").arg(i);
    r[6] = i % 7 == 0 ? QStringLiteral("%1.%2万+").arg(i % 13).arg(i % 10)
                      : QString::number(i * 7919 % 10007);
    r[10] = QStringLiteral("2024-%1-%2 10:00:00")
                .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    r[kItemPictureColumn] = QStringLiteral("http://127.0.0.1:9/pic/item/%1.jpg_50x50.jpg").arg(i);
  }
  return rows;
}

// 10,000 rows into the shown item list, and their first paint.
void BM_AppendItemRows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MainWindow window;
  window.SelectAnalysisTab();
  window.show();
  for (auto _ : state) {
    state.PauseTiming();
    window.ItemList()->Clear();
    auto rows = ItemRows(n);
    state.ResumeTiming();
    window.ItemList()->AppendRows(std::move(rows));
    window.ItemListView()->viewport()->repaint();
  }
}
BENCHMARK(BM_AppendItemRows)->Arg(10000)->Unit(benchmark::kMillisecond);

// A header click on "销量" of 10,000 rows (sort keys, reorder, repaint).
void BM_SortItemRows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MainWindow window;
  window.SelectAnalysisTab();
  window.show();
  window.ItemList()->AppendRows(ItemRows(n));
  for (auto _ : state) {
    SortListByColumn(*window.ItemList(), *window.ItemListView(), 6);
    window.ItemListView()->viewport()->repaint();
  }
}
BENCHMARK(BM_SortItemRows)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qinghe

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
