#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

// Ordering of list rows by the texts of one column, shared by the window and the tests.
//
// Each cell (trimmed of ASCII and full-width spaces) sorts as one of:
//  - a date-time "yyyy-MM-dd[ HH:mm[:ss]]" (or with "/"): chronologically;
//  - a text that begins with a number (full-width digits, signs and points count as ASCII; a
//    following 万 multiplies by 10^4, 亿 by 10^8; a trailing "+" and any later text are
//    ignored): by that number, so "1.2万+" is 12000 and "12个" is 12;
//  - any other text: by Chinese collation (pinyin order);
//  - an empty cell: always last, in both directions.
// Between kinds, ascending order is: other text, then numbers, then date-times.
// Rows whose keys are equal keep their current relative order in both directions.

enum class SortDirection { kDescending, kAscending };

// The new row order: element r is the index (into `column`) of the row that goes to place r.
std::vector<int> SortListRows(std::span<const std::string> column, SortDirection direction);

// Direction marks appended to the sorted column's title.
inline constexpr std::string_view kDescendingMark = "↓";
inline constexpr std::string_view kAscendingMark = "↑";

// `title` without any "↑" or "↓".
std::string StripSortMarks(std::string_view title);

// The result of a click on a column header.
struct SortClick {
  SortDirection direction;          // how to sort the clicked column
  std::vector<std::string> titles;  // every column title after the click
};

// A click on column `column`: a title marked "↓" sorts ascending and becomes marked "↑"; an
// unmarked or "↑" title sorts descending and becomes marked "↓". Every other title loses its
// marks. A column index outside the titles leaves the titles unmarked and sorts descending.
SortClick ClickColumnHeader(std::span<const std::string> titles, int column);

}  // namespace qinghe
