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
  std::int64_t copied = 0;  // rows written by this run (rows already there are skipped)
  TableDigest source;
  TableDigest target;
};

struct StoreCopyReport {
  bool complete = false;  // every table copied and its target digest equals the source's
  std::string error;      // the reason when not complete
  std::vector<TableCopyReport> tables;
};

// Copies sj.db (`source`, open) into a PostgreSQL database (schema up to date): dpjk_dp, dpjk_cp
// in table order, and our own tables qinghe_settings, qinghe_item_state and qinghe_item_history
// when sj.db has them.
// Rows whose key the target already holds are left as they are, so a second run copies nothing
// and an interrupted run (Ctrl-C, a lost connection) resumes where it stopped: rows are
// committed in batches. Afterwards every table's row count and checksum are compared on both
// sides. `progress` hears one line per committed batch.
StoreCopyReport CopyStoreToServer(LocalDb& source, PgConnection& target,
                                  const std::stop_token& stop,
                                  const std::function<void(std::string_view)>& progress = {});

// The digest of each copied table on either side (nullopt when a side cannot be read), for
// checks after the fact.
std::optional<TableDigest> SqliteTableDigest(LocalDb& source, std::string_view table);
std::optional<TableDigest> PgTableDigest(PgConnection& target, std::string_view table);

}  // namespace qinghe
