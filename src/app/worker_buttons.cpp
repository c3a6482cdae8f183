/*
 * Binds the window's worker controls to Workflows and builds the start-up and exit hooks around
 * it. ConnectWorkerButtons routes each button click and menu signal to one Workflows call, while
 * the captured Workflows pointer must stay valid as long as the window's connections do.
 * AnyWorkerRunning and the exit hook both walk the same fixed list of four worker kinds.
 */
#include "app/worker_buttons.h"

#include <QPushButton>
#include <chrono>

#include "app/colour_button.h"
#include "app/extras/auto_update_timer.h"
#include "app/main_window.h"
#include "workflows/workflows.h"

namespace qinghe {
namespace {

// The kinds that AnyWorkerRunning and the exit hook check; a worker kind missing here is neither
// reported as running nor waited for at exit.
constexpr WorkerKind kEveryWorker[] = {WorkerKind::kShopListRefresh, WorkerKind::kAddShop,
                                       WorkerKind::kUpdate, WorkerKind::kAnalysis};

}  // namespace

void ConnectWorkerButtons(MainWindow& window, Workflows& workflows) {
  Workflows* w = &workflows;
  // Passing the window as the context object makes Qt drop each lambda when the window is
  // destroyed.
  QObject::connect(window.AddShopButton(), &QPushButton::clicked, &window,
                   [w] { w->OnAddShopButton(); });
  QObject::connect(window.UpdateButton(), &QPushButton::clicked, &window,
                   [w] { w->OnUpdateButton(); });
  QObject::connect(window.RefreshListButton(), &QPushButton::clicked, &window,
                   [w] { w->OnRefreshListButton(); });
  QObject::connect(&window, &MainWindow::enableAutoUpdateRequested, &window,
                   [w] { w->EnableAutoUpdateOfChecked(); });
  QObject::connect(&window, &MainWindow::disableAutoUpdateRequested, &window,
                   [w] { w->DisableAutoUpdateOfChecked(); });
  QObject::connect(&window, &MainWindow::deleteCheckedRequested, &window,
                   [w] { w->DeleteCheckedShops(); });
  QObject::connect(window.AnalysisButton(), &QPushButton::clicked, &window,
                   [w] { w->StartAnalysis(); });
}

bool AnyWorkerRunning(const Workflows& workflows) {
  for (const WorkerKind kind : kEveryWorker) {
    if (workflows.IsRunning(kind)) return true;
  }
  return false;
}

WorkflowHooks WorkflowHooksOf(Workflows& workflows, AutoUpdateTimer* timer) {
  Workflows* w = &workflows;
  WorkflowHooks hooks;
  hooks.start_shop_list_refresh = [w] { w->StartShopListRefresh(); };
  hooks.request_stop_all = [w, timer] {
    // `timer` may be null, and then only the stop is requested.
    if (timer != nullptr) timer->SetEnabled(false);
    w->StopAll();
  };
  hooks.all_workers_finished = [w] {
    for (const WorkerKind kind : kEveryWorker) {
      // A zero wait only polls, so the hook returns false at once while any worker is still
      // running, and the caller has to ask again until it gets true.
      if (!w->WaitIdle(kind, std::chrono::milliseconds(0))) return false;
    }
    return true;
  };
  return hooks;
}

}  // namespace qinghe
