#pragma once

#include <string_view>

#include "ports/ui_ports.h"

namespace qinghe {

class LocalDb;

// The menu actions on the checked rows of the shop list. They run on the UI thread, report
// through the UI-thread ports `ui` and visit the rows from the last to the first, so deleting a
// row keeps the indexes of the rows still to visit valid. Each drives 进度条1 and leaves it at
// its maximum.

// Writes zdxz = `value` ("是" or "否") for the shop of every checked row, and shows the value in
// column 10 of the rows whose shop was found and written. Check marks stay; no refresh.
void SetAutoUpdateOfCheckedRows(LocalDb& db, const UiPorts& ui, std::string_view value);

// Deletes the shop of every checked row from dpjk_dp (its items stay in dpjk_cp) and removes
// the rows whose delete ran.
void DeleteCheckedRows(LocalDb& db, const UiPorts& ui);

}  // namespace qinghe
