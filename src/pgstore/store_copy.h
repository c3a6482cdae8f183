#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

class LocalDb;
class PgConnection;

// What one table looks like on both sides after a copy or a check.
struct TableDigest {
  std::int64_t rows = 0;
  // FNV-1a (64 bits) over every row in table order, each cell as its bytes or a NULL mark.
  std::uint64_t checksum = 0;
  bool operator==(const TableDigest&) const = default;
};

struct TableCopyReport {
  std::string table;
  std::int64_t copied = 0;  // rows written by this run (rows already there are left alone)
  // Rows the server refused (or could not hold): each named in `skipped_rows`, left out of
  // the copy and out of the source digest.
  std::int64_t skipped = 0;
  std::vector<std::string> skipped_rows;  // "itemId=700005: <the reason>"
  TableDigest source;
  TableDigest target;
};

struct StoreCopyReport {
  bool complete = false;  // every row copied and each target digest equals the source's
  std::string error;      // the reason when not complete
  std::vector<TableCopyReport> tables;
  // Tables of sj.db this program does not know, left out of the copy.
  std::vector<std::string> unknown_tables;
};

// Copies sj.db (`source`, open) into a PostgreSQL database (schema up to date): dpjk_dp, dpjk_cp
// in table order, and our own tables qinghe_settings, qinghe_item_state, qinghe_item_history,
// qinghe_item_baseline and qinghe_shop_route when sj.db has them. A source without dpjk_dp and
// dpjk_cp is not a store: nothing is copied. Rows whose key the target already holds are left as
// they are, so a second run copies nothing and an interrupted run (Ctrl-C, a lost connection)
// resumes where it stopped: rows are committed in batches. A batch the server refuses is written
// again row by row, so one bad row (a text that is not UTF-8, a number that is not one) is named
// and skipped and the rest arrive. Afterwards every table's row count and checksum are compared on
// both sides. `progress` hears one line per committed batch and one per skipped row.
StoreCopyReport CopyStoreToServer(LocalDb& source, PgConnection& target,
                                  const std::stop_token& stop,
                                  const std::function<void(std::string_view)>& progress = {});

// Why `source` (open) is not a store to copy from (it lacks dpjk_dp or dpjk_cp), or nothing.
std::optional<std::string> CopySourceProblem(LocalDb& source);

// The digest of each copied table on either side (nullopt when a side cannot be read), for
// checks after the fact.
std::optional<TableDigest> SqliteTableDigest(LocalDb& source, std::string_view table);
std::optional<TableDigest> PgTableDigest(PgConnection& target, std::string_view table);

}  // namespace qinghe
