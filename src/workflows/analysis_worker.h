#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "ports/list_rows.h"
#include "ports/screen_inputs.h"
#include "store/store_types.h"
#include "workflows/worker_run.h"

namespace qinghe {

struct AnalysisOptions {
  // Refresh each listed item's details from the marketplace after the rows are shown.
  bool refresh_details = true;
  // The shop ("0": all shops) and the date range to list. When absent, Workflows::StartAnalysis
  // reads them from the analysis tab's chooser and date boxes (ScreenInputs); a run without
  // them lists all shops over an empty range.
  std::optional<std::string> shop_id;
  std::optional<DateRange> range;

  // A plain listing of the chosen shop and range, without asking the marketplace.
  static AnalysisOptions WithoutRefresh() {
    AnalysisOptions options;
    options.refresh_details = false;
    return options;
  }
};

// Whole calendar days from the date of `time` (a stored "yyyy-MM-dd HH:mm:ss") to the date of
// `now`, as decimal text: "0" for today, "1" for any time yesterday. Empty when `time` does not
// begin with a valid date.
std::string DaysToToday(std::string_view time, DateTime now);

// The analysis list row of a stored item: counts that are empty show "0", the picture address
// is itemPic + "_50x50.jpg"; an item gone from the marketplace shows "已下架" as its price text.
ItemListRow MakeItemListRow(const ItemRecord& item, DateTime now, bool gone = false);

// Lists the items whose time lies from the date of `start` 00:00:00 to the date of `end`
// 23:59:59 (full time stamps or dates), of the shop `shop_id` or of all shops when it is empty
// or "0", in table order. The rows appear at once from the store; then, with
// `options.refresh_details`, each item's details are refreshed from the marketplace (paced) and
// its row's cells 5 to 8 and 11 are updated in place, driving 进度条2. Items gone from the
// marketplace are not asked for. After a refusal that stops marketplace work (login or security
// check wanted, traffic or application key refused) the rest of the load skips the refresh and
// that refusal is returned; kOk otherwise. kFailed, with the list untouched, when dpjk_cp cannot
// be opened; kStopped when the stop was requested.
MarketStatus LoadAnalysisItems(const WorkerRun& run, std::string_view start, std::string_view end,
                               std::string_view shop_id, const AnalysisOptions& options);

// Reads the chosen shop (all shops when none is chosen) and the date range from the analysis
// tab and runs LoadAnalysisItems.
WorkerOutcome AnalysisWorker(const WorkerRun& run, const AnalysisOptions& options);

}  // namespace qinghe
