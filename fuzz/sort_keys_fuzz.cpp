// The list sort: cells from the input (split at line breaks), sorted both ways.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/sort_keys.h"
#include "fuzz_check.h"

namespace {

void CheckSort(const std::vector<std::string>& column, qinghe::SortDirection direction) {
  const std::vector<int> order = qinghe::SortListRows(column, direction);
  // A permutation of the rows.
  FUZZ_CHECK(order.size() == column.size());
  std::vector<int> seen(order);
  std::sort(seen.begin(), seen.end());
  for (std::size_t i = 0; i < seen.size(); ++i) FUZZ_CHECK(seen[i] == static_cast<int>(i));

  // Sorting the sorted column again keeps every row where it is: the sort is stable, so this
  // holds exactly when the comparison is a consistent order.
  std::vector<std::string> sorted;
  sorted.reserve(order.size());
  for (const int index : order) sorted.push_back(column[static_cast<std::size_t>(index)]);
  const std::vector<int> again = qinghe::SortListRows(sorted, direction);
  for (std::size_t i = 0; i < again.size(); ++i) FUZZ_CHECK(again[i] == static_cast<int>(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> column;
  while (!text.empty() && column.size() < 64) {
    const std::size_t end = text.find('\n');
    column.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  CheckSort(column, qinghe::SortDirection::kAscending);
  CheckSort(column, qinghe::SortDirection::kDescending);

  // The header click over the same texts as titles.
  const int clicked = column.empty() ? 0 : static_cast<int>(data[0] % (column.size() + 1));
  const qinghe::SortClick click = qinghe::ClickColumnHeader(column, clicked);
  FUZZ_CHECK(click.titles.size() == column.size());
  for (const std::string& title : column) (void)qinghe::StripSortMarks(title);
  return 0;
}
