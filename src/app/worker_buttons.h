#pragma once

// The window's side of the workflows: the worker buttons and 店铺菜单's data items, and what
// the program's start and exit ask of the workers.

#include <functional>

namespace qinghe {

class AutoUpdateTimer;
class MainWindow;
class Workflows;

// What the workflows plug into the program's start and exit. A hook left empty is skipped.
struct WorkflowHooks {
  std::function<void()> start_shop_list_refresh;  // start-up: the list refresh worker
  std::function<void()> run_notice_checks;        // start-up, last step: the notice checks
  std::function<void()> request_stop_all;         // exit: ask every running worker to stop
  std::function<bool()> all_workers_finished;     // exit: true once every worker has ended
};

// Connects 加载按钮1/2, the list refresh, 店铺菜单's data items and the analysis button to the
// workflows, which outlive the window's buttons.
void ConnectWorkerButtons(MainWindow& window, Workflows& workflows);

// Whether any worker (list refresh, add, update, analysis) is running now.
bool AnyWorkerRunning(const Workflows& workflows);

// The start's list refresh and the exit's stop and join; `timer` (the timed update) is switched
// off first at exit, so it starts nothing while the program ends.
WorkflowHooks WorkflowHooksOf(Workflows& workflows, AutoUpdateTimer* timer);

}  // namespace qinghe
