#pragma once

#include <stop_token>
#include <string_view>
#include <utility>

#include "ports/worker_events.h"

namespace qinghe {

// The box the user sees for a marketplace outcome (a MarketOutcome event), with its kind.
struct NoticeBox {
  std::string_view text;
  MessageKind kind;
};
NoticeBox NoticeBoxOf(MarketNotice notice);

// Where the events of one worker run go, and the one place that decides what the user sees for
// a marketplace outcome. Log lines and progress go to the front's observer of the run; message
// boxes go to `boxes` (the front's observer, or for a run nobody watches the front's unattended
// observer); an outcome becomes its box (NoticeBoxOf). Once the run's stop is requested nothing
// goes anywhere.
class RunReporter final : public WorkerObserver {
 public:
  RunReporter(WorkerObserver* front, WorkerObserver* boxes, std::stop_token stop)
      : front_(front), boxes_(boxes), stop_(std::move(stop)) {}

  void OnEvent(const WorkerEvent& event) override;

 private:
  WorkerObserver* front_;
  WorkerObserver* boxes_;
  std::stop_token stop_;
};

}  // namespace qinghe
