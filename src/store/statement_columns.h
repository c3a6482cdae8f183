/*
 * Reads the current row of a stepped SQLite statement into C++ values. Text comes back as a view
 * into SQLite's buffer or as an owned copy. Numbers come back as optionals, so a NULL column is
 * told apart from zero.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

// The values of the current row of a stepped statement; a NULL reads as empty or nullopt.

inline std::string_view ColumnView(sqlite3_stmt* statement, int index) {
  // Text is fetched before the byte count so the count measures this text form. The view lasts
  // only until the statement steps, resets or is finalized.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  return text ? std::string_view(text,
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, index)))
              : std::string_view();
}

inline std::string ColumnText(sqlite3_stmt* statement, int index) {
  // Owned copy, for values kept past the next step.
  return std::string(ColumnView(statement, index));
}

inline std::optional<double> ColumnDouble(sqlite3_stmt* statement, int index) {
  // Without this check, sqlite3_column_double would read NULL as 0.0, and a missing count would
  // look like a real zero.
  if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(statement, index);
}

inline std::optional<std::int64_t> ColumnInt(sqlite3_stmt* statement, int index) {
  if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(statement, index);
}

}  // namespace qinghe
