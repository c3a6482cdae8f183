#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ports/ui_ports.h"
#include "ports/ui_ports_factory.h"
#include "workflows/analysis_worker.h"
#include "workflows/import_shops_worker.h"
#include "workflows/worker.h"
#include "workflows/worker_run.h"
#include "workflows/workflow_context.h"

namespace qinghe {

// Whether somebody watches a run: a user's click, or the timer while the desk may be empty.
enum class RunAttendance { kAttended, kUnattended };

// Told when a worker run has ended, on the worker's own thread, after the run's last event.
// A front that needs the UI thread posts from here; it must not block on the UI thread.
class WorkflowObserver {
 public:
  virtual ~WorkflowObserver() = default;
  virtual void OnWorkerEnded(WorkerKind kind, WorkerOutcome outcome) = 0;
};

// The monitoring workflows behind the buttons and menus of the window, driven the same way by
// the command line. The handlers are called on the front's UI thread (the command line's main
// thread), read what the user typed or chose through `ui.inputs` and report through
// `ui.observer`; each worker run gets its own observer from `worker_ports`, bound to the run's
// stop token.
//
// Whether a worker runs is the state of its Worker; the workflows tell the fronts of each change
// (RunState), and the window's buttons show it ("停止添加店铺" / "停止获取" while running).
class Workflows {
 public:
  Workflows(WorkflowContext context, UiPorts ui, UiPortsFactory worker_ports,
            WorkflowObserver* observer = nullptr);
  // Stops every worker and joins them.
  ~Workflows();
  Workflows(const Workflows&) = delete;
  Workflows& operator=(const Workflows&) = delete;

  const WorkflowContext& Context() const { return context_; }

  // Starts RefreshShopList on a worker (start-up, 加载按钮2, after a delete). A refresh still
  // running is superseded: it stops, and the new one rebuilds the list.
  void StartShopListRefresh();

  // The domain entry points: what the window's handlers and the command line both call.
  //
  // Starts the add-shop worker over `names` (offering to stop a running update first).
  void AddShops(std::vector<std::string> names);
  // Adds the shops of a list file's entries as the add worker (import_shops_worker.h); the
  // entries that found no shop go to `not_found_file`. `tally`, when given, receives what was
  // done once the worker ends, also after a stop.
  void ImportShops(std::vector<std::string> entries, std::filesystem::path not_found_file,
                   std::shared_ptr<ImportTally> tally = nullptr);
  // Starts the update worker over the shop list unless it runs (offering to stop a running
  // add first). An unattended run (the timer's) asks nothing: it does not start while an add
  // runs, and its boxes go to the context's unattended_observer.
  void StartUpdate(RunAttendance attendance = RunAttendance::kAttended);
  // Reads the stored settings into the context (ApplyStoredSettings): once the store is open.
  void ReloadSettings() { ApplyStoredSettings(context_); }
  // Switches the lighter walk ("节省请求") for the runs started from now on and keeps the
  // choice in the settings.
  void SetLightWalk(bool on);
  // Switches the auto-update flag of these shop ids in the store and in the list. Returns the
  // ids that are not monitored.
  std::vector<std::string> SetAutoUpdate(const std::vector<std::string>& shop_ids, bool on);
  // Deletes these shop ids from the store (their items stay), then refreshes the list; offers
  // to stop a running update first. Returns the ids that are not monitored.
  std::vector<std::string> DeleteShops(const std::vector<std::string>& shop_ids);

  // 加载按钮: starts the add-shop worker over the lines of the shop-name box, or stops it.
  void OnAddShopButton();
  // 加载按钮1: starts the update worker over the shop list, or stops it.
  void OnUpdateButton();
  // 加载按钮2: offers to stop the running workers, then refreshes the shop list.
  void OnRefreshListButton();

  // The shop list menu (店铺菜单).
  void CheckAllShops();               // 全选店铺
  void UncheckAllShops();             // 取消全选店铺
  void EnableAutoUpdateOfChecked();   // 自动下载
  void DisableAutoUpdateOfChecked();  // 取消自动下载
  void DeleteCheckedShops();          // 删除选中店铺

  // 推广计划加载数据按钮1: stops the running analysis load without asking and starts a new one.
  // The shop and the dates the options leave open are read from the screen's inputs.
  void StartAnalysis(AnalysisOptions options = {});

  bool IsRunning(WorkerKind kind) const;
  // Waits until the worker of that kind has ended or `timeout` passed; true when it is idle.
  bool WaitIdle(WorkerKind kind, std::chrono::milliseconds timeout) const;

  // Requests the stop of every worker; returns at once. For the exit of a front.
  void StopAll();
  // Joins every worker run. After StopAll this takes at most about a second.
  void WaitAll();

 private:
  using RunBody = std::function<WorkerOutcome(const WorkerRun&)>;

  Worker& WorkerOf(WorkerKind kind);
  const Worker& WorkerOf(WorkerKind kind) const;
  void Launch(WorkerKind kind, RunBody body, RunAttendance attendance = RunAttendance::kAttended);
  // Stops the update worker and shows 加载按钮1 idle again.
  void StopUpdateWorker();
  // Stops the add-shop worker and shows 加载按钮 idle again.
  void StopAddShopWorker();
  void SetAutoUpdateOfChecked(std::string_view value);
  // The shop list's rows as values in view order (ScreenInputs); none without inputs.
  std::vector<ShopEntry> VisibleShops() const;

  WorkflowContext context_;
  UiPorts ui_;
  UiPortsFactory worker_ports_;
  WorkflowObserver* observer_;
  Worker refresh_;
  Worker add_shop_;
  Worker update_;
  Worker analysis_;
};

}  // namespace qinghe
