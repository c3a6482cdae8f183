/*
 * Routes a run's events. Marketplace outcomes become message boxes, message boxes go to the boxes
 * observer and everything else goes to the front's observer. Nothing is passed on once the run's
 * stop is requested.
 */
#include "workflows/run_reporter.h"

#include <string>
#include <variant>

#include "workflows/workflow_texts.h"

namespace qinghe {

NoticeBox NoticeBoxOf(MarketNotice notice) {
  switch (notice) {
    case MarketNotice::kLoginNeeded:
      return {kLoginRequiredMessage, MessageKind::kOk};
    case MarketNotice::kShopStampNoTable:
      // This case shares the return below, which also answers any value not listed.
      break;
  }
  return {kShopStampNoTableMessage, MessageKind::kOk};
}

void RunReporter::OnEvent(const WorkerEvent& event) {
  if (stop_.stop_requested()) return;
  if (const auto* outcome = std::get_if<MarketOutcome>(&event)) {
    const NoticeBox box = NoticeBoxOf(outcome->notice);
    AskBox(boxes_, std::string(box.text), box.kind);
    return;
  }
  if (std::holds_alternative<MessageBox>(event)) {
    // With no boxes observer the box is dropped. The same holds for other events when front_ is
    // null.
    if (boxes_ != nullptr) boxes_->OnEvent(event);
    return;
  }
  if (front_ != nullptr) front_->OnEvent(event);
}

}  // namespace qinghe
