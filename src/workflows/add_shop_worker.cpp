/*
 * Splits the shop-name box text into lines and runs AddShopByLine on each in order, moving the
 * shop progress bar. A name that adds nothing marks the run kFailed, but the loop goes on. A stop
 * is checked before each name, after the loop and after the final report, so a stop wins over
 * either result.
 */
#include "workflows/add_shop_worker.h"

#include "base/text_helpers.h"
#include "market/shop_search.h"
#include "workflows/workflow_texts.h"

namespace qinghe {
namespace {}  // namespace

std::vector<std::string> SplitShopNames(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (const char c : text) {
    // CRs are dropped anywhere, not only before LF: "a\r\nb\r\n" becomes "a\nb\n", giving
    // ["a","b"]; "a\n\nb" gives ["a","","b"].
    if (c != '\r') lines.push_back(c);
  }
  std::vector<std::string> pieces;
  std::size_t begin = 0;
  while (begin < lines.size()) {
    const std::size_t end = lines.find('\n', begin);
    if (end == std::string::npos) {
      pieces.push_back(lines.substr(begin));  // not empty: begin < size
      break;
    }
    pieces.push_back(lines.substr(begin, end - begin));
    begin = end + 1;
  }
  return pieces;
}

WorkerOutcome AddShopWorker(const WorkerRun& run, const std::vector<std::string>& names) {
  const int n = static_cast<int>(names.size());
  run.SetMaximum(ProgressBar::kShops, n);
  run.SetPosition(ProgressBar::kShops, 0);

  const MarketContext market = run.Market();
  bool every_name_added = true;
  // i runs 1..n, so the bar shows the number of the name being worked on, which is names[i-1].
  // With no names the loop does not run and the result is kCompleted unless stopped.
  for (int i = 1; i <= n; ++i) {
    if (run.Stopped()) return WorkerOutcome::kStopped;
    run.SetPosition(ProgressBar::kShops, i);
    if (!AddShopByLine(market, names[static_cast<std::size_t>(i - 1)])) {
      every_name_added = false;
    }
  }
  if (run.Stopped()) return WorkerOutcome::kStopped;

  run.SetPositionToMaximum(ProgressBar::kShops);
  run.ReportState(WorkerKind::kAddShop, false);
  if (run.Stopped()) return WorkerOutcome::kStopped;
  return every_name_added ? WorkerOutcome::kCompleted : WorkerOutcome::kFailed;
}

}  // namespace qinghe
