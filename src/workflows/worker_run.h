#pragma once

#include <stop_token>
#include <string_view>

#include "market/market_context.h"
#include "market/market_status.h"
#include "ports/ui_ports.h"
#include "workflows/run_reporter.h"
#include "workflows/workflow_context.h"

namespace qinghe {

// How a worker run ended.
enum class WorkerOutcome {
  kCompleted,    // ran to its end
  kFailed,       // ran to its end, but reported a failure: the update run ended with
                 // "获取数据异常终止", or the add-shop run found no shop for some name
  kLoginNeeded,  // a failure of the update or analysis run: the gateway wants a login
  kVerificationNeeded,  // a failure of the update or analysis run: the gateway wants a
                        // security check passed in the browser
  kStopped,             // its stop was requested before it ended
};

// The outcome of a run that met this market status (kOk: none of the failures).
WorkerOutcome OutcomeOfFailure(MarketStatus status);

// What one worker run works with: the shared context, the run's observer bound to its stop
// token, and the token itself. The run checks the token before every event and every store
// write, and hands it to every marketplace call. Its events go through a RunReporter: to the
// run's observer, and its boxes to the context's unattended observer when the run is
// unattended.
struct WorkerRun {
  WorkerRun(const WorkflowContext& run_context, const UiPorts& run_ports, std::stop_token run_stop,
            bool run_unattended = false);
  WorkerRun(const WorkerRun&) = delete;
  WorkerRun& operator=(const WorkerRun&) = delete;

  const WorkflowContext& context;
  const UiPorts& ports;
  std::stop_token stop;
  // Started by the timer: nobody watches, so its boxes go to the context's unattended observer
  // instead of a box that waits for a click.
  bool unattended = false;

  bool Stopped() const { return stop.stop_requested(); }
  // Where this run's events go; never null.
  WorkerObserver* Events() const { return &reporter_; }
  // The marketplace context of this run, reporting through Events().
  MarketContext Market() const;

  // Events that are dropped once the stop was requested.
  void Report(const WorkerEvent& event) const;
  void Log(std::string_view message) const;
  // Shows a box and returns the answer (the safe default when it is not shown).
  MessageAnswer Show(std::string_view text, MessageKind kind) const;
  void SetMaximum(ProgressBar bar, int maximum) const;
  void SetPosition(ProgressBar bar, int position) const;
  void SetPositionToMaximum(ProgressBar bar) const;
  // Tells the front whether the worker of `kind` runs (its button).
  void ReportState(WorkerKind kind, bool running) const;

 private:
  mutable RunReporter reporter_;
};

}  // namespace qinghe
