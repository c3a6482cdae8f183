#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_types.h"

namespace qinghe {

class Store;

// The items whose time lies from `start_date` 00:00:00 to `end_date` 23:59:59 (text comparison), in
// table order. The dates are "yyyy-MM-dd" or full time stamps (their first ten characters are
// used). `shop_id` empty or "0" means all shops; otherwise only the items of that shop id, with
// spaces trimmed at both ends.

// nullopt when dpjk_cp cannot be opened or read to its end.
std::optional<std::vector<ItemRecord>> LoadAnalysisRows(Store& store, std::string_view start_date,
                                                        std::string_view end_date,
                                                        std::string_view shop_id);

// The same rows one at a time, without holding them all; `onRow` returns false to stop early.
// False when dpjk_cp cannot be opened, or cannot be read to its end (a damaged file): then
// `error`, when given and the table exists, gets the file and SQLite's reason.
bool ForEachAnalysisRow(Store& store, std::string_view start_date, std::string_view end_date,
                        std::string_view shop_id,
                        const std::function<bool(const ItemRecord&)>& onRow,
                        std::string* error = nullptr);

}  // namespace qinghe
