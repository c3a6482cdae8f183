#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "workflows/worker_run.h"

namespace qinghe {

// Whole days from the refresh time `refreshed` ("yyyy-MM-dd HH:mm:ss") to `now`, the fraction
// cut off towards zero: 23 h 59 min gives 0, 24 h gives 1, a time in the future a negative
// count. A text that does not read as a date-time (empty when the store could not be read)
// counts as the earliest date, so the result is then very large.
std::int64_t DaysSinceRefresh(std::string_view refreshed, DateTime now);

// Walks `shops`, the rows of the shop list as the list showed them when the run started, in
// order, driving 进度条1. For each row whose column 10
// reads exactly "是": logs "开始获取店铺：" + name + "数据"; when the shop was refreshed less
// than a day ago logs id + "无需更新" and goes on; otherwise fetches its new arrivals and writes
// the row's four counts and its refresh time. The first failed fetch ends the run after the
// message box "获取数据异常终止" (kFailed); the rows after it are not visited. At the end the
// bar goes to its maximum and 加载按钮1 shows "更新数据" in orange again.
//
// On a store shared with other workers (a database server) the run is one more update worker
// instead: it claims the store's due shops under leases as `qinghe-cli worker` does (see
// shop_worker.h) until none is due, shows each walked shop's counts, and ends after the message
// box "获取数据异常终止" when the gateway refused the account or the store could not be read.
WorkerOutcome UpdateWorker(const WorkerRun& run, const std::vector<ShopEntry>& shops);

}  // namespace qinghe
