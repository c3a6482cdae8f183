/*
 * Reads the items of a date range, for all shops or one shop, from the store. ForEachAnalysisRow
 * turns the two dates into whole-day time bounds and streams matching rows to a callback.
 * LoadAnalysisRows collects those rows into a vector.
 */
#include "store/analysis_store.h"

#include <string>

#include "base/date_time.h"
#include "store/store.h"

namespace qinghe {

namespace {

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool ForEachAnalysisRow(Store& store, std::string_view start_date, std::string_view end_date,
                        std::string_view shop_id,
                        const std::function<bool(const ItemRecord&)>& onRow, std::string* error) {
  // A closed store gives false, which callers can tell apart from an empty range.
  if (!store.IsOpen()) return false;
  const auto start = DatePartOf(start_date);
  const auto end = DatePartOf(end_date);
  // DatePartOf rejects text that is not a real yyyy-MM-dd date, and this case succeeds with zero
  // rows.
  if (!start || !end) return true;  // no valid range: no rows
  const std::string_view shop = shop_id == "0" ? std::string_view() : TrimSpaces(shop_id);
  // The bounds are compared as text, so appending 23:59:59 takes in every time of the end day.
  return store.ForEachItemInRange(*start + " 00:00:00", *end + " 23:59:59", shop, onRow, error);
}

std::optional<std::vector<ItemRecord>> LoadAnalysisRows(Store& store, std::string_view start_date,
                                                        std::string_view end_date,
                                                        std::string_view shop_id) {
  std::vector<ItemRecord> items;
  // The callback always returns true, so the whole range is read, and no error string is passed,
  // so the reason for a failure is dropped.
  const bool opened =
      ForEachAnalysisRow(store, start_date, end_date, shop_id, [&items](const ItemRecord& item) {
        items.push_back(item);
        return true;
      });
  // An empty vector still means success. Only a failed open or read gives nullopt.
  if (!opened) return std::nullopt;
  return items;
}

}  // namespace qinghe
