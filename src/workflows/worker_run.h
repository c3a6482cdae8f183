#pragma once

#include <stop_token>
#include <string_view>

#include "market/market_context.h"
#include "market/market_status.h"
#include "ports/ui_ports.h"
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

// What one worker run works with: the shared context, the ports bound to the run's stop token,
// and the token itself. The run checks the token before every port call and every store write,
// and hands it to every marketplace call.
struct WorkerRun {
  const WorkflowContext& context;
  const UiPorts& ports;
  std::stop_token stop;
  // Started by the timer: nobody watches, so its messages go to the context's
  // unattended_messages instead of a box that waits for a click.
  bool unattended = false;

  bool Stopped() const { return stop.stop_requested(); }
  // Where this run's messages go: the unattended port for an unattended run, else the run's
  // message box port. Null when the front has neither.
  MessagePort* Messages() const;
  // The marketplace context of this run, reporting through the run's log and Messages() (or
  // through `messages` when given).
  MarketContext Market(MessagePort* messages = nullptr) const;

  // Port calls that do nothing once the stop was requested or when the front has no such port.
  void Log(std::string_view message) const;
  void SetMaximum(ProgressPort* bar, int maximum) const;
  void SetPosition(ProgressPort* bar, int position) const;
  void SetPositionToMaximum(ProgressPort* bar) const;
  void SetButton(ButtonPort* button, std::string_view caption, std::uint32_t colour) const;
  void SetEnabled(ButtonPort* button, bool enabled) const;
};

}  // namespace qinghe
