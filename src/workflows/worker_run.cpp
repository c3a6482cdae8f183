/*
 * Turns marketplace statuses into run outcomes and carries out WorkerRun's reporting. Each
 * progress, log, event and state report goes to reporter_ only while the stop token is
 * unrequested, so a stopped run changes nothing further on the screen. Market builds the run's
 * marketplace context with the reporter as its observer, so marketplace events take the same path.
 */
#include "workflows/worker_run.h"

#include <string>
#include <utility>

namespace qinghe {

// kItemGone counts as completed. Rate limits, an unknown key and plain failures leave the switch
// and end as kFailed, as does any status not listed.
WorkerOutcome OutcomeOfFailure(MarketStatus status) {
  switch (status) {
    case MarketStatus::kOk:
    case MarketStatus::kItemGone:
      return WorkerOutcome::kCompleted;
    case MarketStatus::kLoginNeeded:
      return WorkerOutcome::kLoginNeeded;
    case MarketStatus::kVerificationNeeded:
      return WorkerOutcome::kVerificationNeeded;
    case MarketStatus::kStopped:
      return WorkerOutcome::kStopped;
    case MarketStatus::kRateLimited:
    case MarketStatus::kAppKeyUnknown:
    case MarketStatus::kFailed:
      break;
  }
  return WorkerOutcome::kFailed;
}

// reporter_ is given the member `stop`, not `run_stop`, which has already been moved from. This
// works because `stop` is declared, and so initialized, before reporter_.
WorkerRun::WorkerRun(const WorkflowContext& run_context, const UiPorts& run_ports,
                     std::stop_token run_stop, bool run_unattended)
    : context(run_context),
      ports(run_ports),
      stop(std::move(run_stop)),
      unattended(run_unattended),
      reporter_(run_ports.observer,
                run_unattended ? run_context.unattended_observer : run_ports.observer, stop) {}

MarketContext WorkerRun::Market() const {
  MarketContext market = MakeMarketContext(context, Events(), stop);
  // The unattended flag is not part of the shared context, so it is set here for each run.
  market.unattended = unattended;
  return market;
}

void WorkerRun::Report(const WorkerEvent& event) const {
  if (!Stopped()) reporter_.OnEvent(event);
}

void WorkerRun::Log(std::string_view message) const {
  if (!Stopped()) reporter_.OnEvent(LogMessage{std::string(message)});
}

// Unlike the other senders, Show has no Stopped check of its own; it hands the reporter to AskBox.
MessageAnswer WorkerRun::Show(std::string_view text, MessageKind kind) const {
  return AskBox(Events(), std::string(text), kind);
}

void WorkerRun::SetMaximum(ProgressBar bar, int maximum) const {
  if (!Stopped()) reporter_.OnEvent(ProgressChange{bar, ProgressChange::What::kMaximum, maximum});
}

void WorkerRun::SetPosition(ProgressBar bar, int position) const {
  if (!Stopped()) reporter_.OnEvent(ProgressChange{bar, ProgressChange::What::kPosition, position});
}

void WorkerRun::SetPositionToMaximum(ProgressBar bar) const {
  if (!Stopped()) reporter_.OnEvent(ProgressChange{bar, ProgressChange::What::kToMaximum, 0});
}

void WorkerRun::ReportState(WorkerKind kind, bool running) const {
  if (!Stopped()) reporter_.OnEvent(RunState{kind, running});
}

}  // namespace qinghe
