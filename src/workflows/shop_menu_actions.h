#pragma once

#include <string_view>
#include <vector>

#include "ports/list_rows.h"
#include "ports/worker_events.h"

namespace qinghe {

class Store;

// The menu actions on the checked rows of the shop list. They run on the UI thread over
// `shops`, the list's rows as values in view order, report through the UI thread's observer
// `ui` and visit the rows from the last to the first. Each drives 进度条1 and leaves it at its
// maximum.

// Writes zdxz = `value` ("是" or "否") for the shop of every checked row, and shows the value in
// the 是否更新 cell of the rows whose shop was found and written. Check marks stay; no refresh.
void SetAutoUpdateOfCheckedRows(Store& db, const std::vector<ShopEntry>& shops, WorkerObserver* ui,
                                std::string_view value);

// Deletes the shop of every checked row from dpjk_dp (its items stay in dpjk_cp) and removes
// the rows whose delete ran.
void DeleteCheckedRows(Store& db, const std::vector<ShopEntry>& shops, WorkerObserver* ui);

}  // namespace qinghe
