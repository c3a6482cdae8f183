// The exit: workers still calling into the window are stopped and joined while the UI thread
// keeps answering their calls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "app/lists/list_table_model.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/worker_ports.h"
#include "support/gui/gui_test_util.h"

namespace qinghe {
namespace {

TEST(ExitTest, StopsBusyWorkersAndReturnsOnceTheyEnded) {
  MainWindow window;
  std::stop_source stop;
  std::atomic<int> running{0};
  std::atomic<int> rows_after_stop{0};
  auto busy = [&] {
    ++running;
    WorkerPorts ports(window, stop.get_token());
    while (!stop.stop_requested()) {
      ports.Ports().observer->OnEvent(ShopRowsAdded{{ShopListRow{}}});
      ports.Ports().observer->OnEvent(LogMessage{"line"});
    }
    // reads nothing once stopped
    rows_after_stop = static_cast<int>(ports.Ports().inputs->VisibleShops().size());
    --running;
  };
  std::jthread a(busy), b(busy);
  const bool busy_now =
      test::SpinUntil([&] { return running == 2 && window.ShopList()->rowCount() > 10; });
  if (!busy_now) stop.request_stop();
  ASSERT_TRUE(busy_now);

  WorkflowHooks hooks;
  hooks.request_stop_all = [&] { stop.request_stop(); };
  hooks.all_workers_finished = [&] { return running == 0; };
  QElapsedTimer timer;
  timer.start();
  StopAndJoinWorkers(hooks, &window.Messages());
  EXPECT_EQ(running, 0);
  EXPECT_LT(timer.elapsed(), 2000);
  EXPECT_EQ(rows_after_stop, 0);
  const int rows = window.ShopList()->rowCount();
  QCoreApplication::processEvents();
  EXPECT_EQ(window.ShopList()->rowCount(), rows);  // nothing arrives after the stop
}

}  // namespace
}  // namespace qinghe
