#include "workflows/worker_run.h"

namespace qinghe {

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

MessagePort* WorkerRun::Messages() const {
  return unattended ? context.unattended_messages : ports.messages;
}

MarketContext WorkerRun::Market(MessagePort* messages) const {
  MarketContext market =
      MakeMarketContext(context, ports.log, messages != nullptr ? messages : Messages(), stop);
  market.unattended = unattended;
  return market;
}

void WorkerRun::Log(std::string_view message) const {
  if (ports.log != nullptr && !Stopped()) ports.log->WriteLog(message);
}

void WorkerRun::SetMaximum(ProgressPort* bar, int maximum) const {
  if (bar != nullptr && !Stopped()) bar->SetMaximum(maximum);
}

void WorkerRun::SetPosition(ProgressPort* bar, int position) const {
  if (bar != nullptr && !Stopped()) bar->SetPosition(position);
}

void WorkerRun::SetPositionToMaximum(ProgressPort* bar) const {
  if (bar != nullptr && !Stopped()) bar->SetPositionToMaximum();
}

void WorkerRun::SetButton(ButtonPort* button, std::string_view caption,
                          std::uint32_t colour) const {
  if (button == nullptr || Stopped()) return;
  button->SetCaption(caption);
  if (!Stopped()) button->SetColour(colour);
}

void WorkerRun::SetEnabled(ButtonPort* button, bool enabled) const {
  if (button != nullptr && !Stopped()) button->SetEnabled(enabled);
}

}  // namespace qinghe
