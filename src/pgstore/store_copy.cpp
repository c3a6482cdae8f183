#include "pgstore/store_copy.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <set>
#include <span>

#include "pgstore/pg_connection.h"
#include "store/local_db.h"

namespace qinghe {

namespace {

// A column of a copied table; `pg_type` names the server's type where it is not text: a multi-row
// VALUES list types its texts as text, so such values are cast.
struct CopiedColumn {
  std::string_view name;
  std::string_view pg_type = {};
};

// One table as both stores have it. The names are constants of this file, never outside input.
struct CopiedTable {
  std::string_view name;
  std::vector<CopiedColumn> columns;
  std::string_view key;             // the primary key, for ON CONFLICT
  std::vector<std::size_t> key_at;  // where the key's columns are in `columns`
  std::string_view sqlite_order;    // table order in sj.db
  std::string_view pg_order;        // the same order on the server
};

const std::array<CopiedTable, 7>& CopiedTables() {
  static const std::array<CopiedTable, 7> tables = {{
      {"dpjk_dp",
       {{"name"}, {"area"}, {"totalSold"}, {"id"}, {"logo"}, {"time"}, {"zdxz"}, {"sxtime"}},
       R"("name", "id")",
       {0, 3},
       "_ROWID_",
       "qinghe_row"},
      {"dpjk_cp",
       {{"itemId"},
        {"itemPic"},
        {"name"},
        {"id"},
        {"title"},
        {"time"},
        {"sjtime"},
        {"price"},
        {"tjtime"},
        {"priceText"},
        {"vagueSellCount"},
        {"totalCount"},
        {"favcount"},
        {"sxtime"}},
       R"("itemId")",
       {0},
       "_ROWID_",
       "qinghe_row"},
      {"qinghe_settings", {{"key"}, {"value"}}, "key", {0}, "key", "key"},
      {"qinghe_item_state",
       {{"itemId"}, {"gone", "integer"}, {"gone_time"}, {"reason"}},
       R"("itemId")",
       {0},
       R"("itemId")",
       R"("itemId")"},
      {"qinghe_item_history",
       {{"itemId"},
        {"time"},
        {"priceText"},
        {"salesText"},
        {"sales", "double precision"},
        {"reviews", "bigint"},
        {"favs", "bigint"},
        {"gone", "integer"}},
       R"("itemId", "time")",
       {0, 1},
       R"("itemId", "time")",
       R"("itemId", "time")"},
      {"qinghe_item_baseline",
       {{"itemId"}, {"shopId"}, {"time"}},
       R"("itemId")",
       {0},
       R"("itemId")",
       R"("itemId")"},
      {"qinghe_shop_route", {{"id"}, {"shopId"}, {"list_route"}}, "id", {0}, "id", "id"},
  }};
  return tables;
}

// Rows per committed batch: big enough that the round trips do not dominate, small enough that
// an interrupted copy loses little work and the placeholders stay far below the server's limit.
constexpr int kBatchRows = 500;

std::string ColumnList(const CopiedTable& table) {
  std::string list;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) list += ", ";
    list.append("\"").append(table.columns[i].name).append("\"");
  }
  return list;
}

std::string SelectAll(const CopiedTable& table, std::string_view order) {
  return "SELECT " + ColumnList(table) + " FROM " + std::string(table.name) + " ORDER BY " +
         std::string(order);
}

class Fnv64 {
 public:
  void Add(std::string_view bytes) {
    for (const char c : bytes) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 1099511628211ULL;
    }
  }
  void AddCell(bool is_null, std::string_view text) {
    // A NULL and an empty text differ; the separator keeps "ab","c" apart from "a","bc".
    Add(is_null ? std::string_view("\x01N", 2) : std::string_view("\x01T", 2));
    Add(text);
  }
  // A cell of `column`: a real number counts by its value, whose text differs between the two
  // stores ("12000.0" in sj.db, "12000" on the server).
  void AddCell(const CopiedColumn& column, bool is_null, const std::string& text) {
    if (is_null || column.pg_type != "double precision") return AddCell(is_null, text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return AddCell(false, text);
    char shortest[32];
    AddCell(false, std::string_view(
                       shortest, std::to_chars(shortest, shortest + sizeof shortest, value).ptr));
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ULL;
};

const CopiedTable* FindTable(std::string_view name) {
  for (const CopiedTable& table : CopiedTables()) {
    if (table.name == name) return &table;
  }
  return nullptr;
}

// One row of a copied table: its cells in the table's column order, NULL as nullopt.
using SourceRow = std::vector<std::optional<std::string>>;

// Writes the rows in one multi-row INSERT whose values are all bound; rows whose key the
// target holds already are left as they are.
PgResult WriteRows(const PgConnection::Runner& run, const CopiedTable& table,
                   std::span<const SourceRow> rows) {
  const std::size_t width = table.columns.size();
  std::string sql =
      "INSERT INTO " + std::string(table.name) + " (" + ColumnList(table) + ") VALUES ";
  std::vector<PgValue> values;
  values.reserve(rows.size() * width);
  int placeholder = 1;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    sql += r == 0 ? "(" : ", (";
    for (std::size_t c = 0; c < width; ++c) {
      if (c > 0) sql += ", ";
      sql += '$';
      sql += std::to_string(placeholder++);
      if (!table.columns[c].pg_type.empty()) sql.append("::").append(table.columns[c].pg_type);
      const std::optional<std::string>& cell = rows[r][c];
      values.push_back(cell ? PgValue(*cell) : std::nullopt);
    }
    sql += ")";
  }
  sql += " ON CONFLICT (" + std::string(table.key) + ") DO NOTHING";
  return run(sql, values);
}

// The row's key as its cells give it ("itemId=700005"), to name the row and to leave it out of
// the check.
std::string KeyText(const CopiedTable& table, const SourceRow& row) {
  std::string text;
  for (const std::size_t at : table.key_at) {
    if (!text.empty()) text += ", ";
    text.append(table.columns[at].name).append("=");
    text += row[at] ? *row[at] : std::string("NULL");
  }
  return text;
}

// Why the server cannot take the row before it is sent, or nothing.
std::optional<std::string> RowProblem(const SourceRow& row) {
  for (const std::optional<std::string>& cell : row) {
    // libpq passes a text up to its first NUL byte: the row would arrive cut short.
    if (cell && cell->find('\0') != std::string::npos) {
      return std::string("a text holds a NUL byte, which the server cannot store");
    }
  }
  return std::nullopt;
}

// Whether the server refused a statement for what a row holds (a data exception such as a text
// that is not UTF-8 or a number that is not one, or a constraint such as an empty key), rather
// than for the connection or the server's own state.
bool RefusedForItsData(const PgResult& result) {
  const std::string state = result.SqlState();
  return state.starts_with("22") || state.starts_with("23");
}

// The first line of the server's words, without the severity in front.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.starts_with("ERROR:")) line.erase(0, line.find_first_not_of(' ', 6));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// Tables of sj.db that this program leaves there on purpose: the alerts' sent-marks of earlier
// versions, unused now; and the alert ledger and digests, which count in sj.db's own item row
// numbers, which mean nothing on the server.
constexpr std::array<std::string_view, 3> kLeftBehind = {
    "qinghe_notify_marks", "qinghe_alert_ledger", "qinghe_alert_digest"};

// The tables of sj.db that are not SQLite's own and that this program neither copies nor
// leaves behind on purpose.
std::vector<std::string> UnknownTables(LocalDb& source) {
  std::vector<std::string> unknown;
  ResultSet rows = source.Query(
      R"(SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\_%'
         ESCAPE '\' ORDER BY name)");
  while (rows.Next()) {
    std::string name = rows.ReadText(1);
    const bool left_behind =
        std::find(kLeftBehind.begin(), kLeftBehind.end(), name) != kLeftBehind.end();
    if (FindTable(name) == nullptr && !left_behind) unknown.push_back(std::move(name));
  }
  return unknown;
}

std::optional<TableDigest> SqliteDigestWithout(LocalDb& source, const CopiedTable& table,
                                               const std::set<std::string>& left_out) {
  // A table sj.db never made is an empty one.
  if (!source.HasTable(table.name)) return TableDigest{0, Fnv64().Value()};
  ResultSet rows = source.Query(SelectAll(table, table.sqlite_order));
  if (!rows.IsValid()) return std::nullopt;
  TableDigest digest;
  Fnv64 hash;
  const std::size_t width = table.columns.size();
  SourceRow row(width);
  while (rows.Next()) {
    for (std::size_t c = 0; c < width; ++c) {
      const int column = static_cast<int>(c) + 1;
      row[c] =
          rows.IsNull(column) ? std::nullopt : std::optional<std::string>(rows.ReadText(column));
    }
    if (!left_out.empty() && left_out.contains(KeyText(table, row))) continue;
    ++digest.rows;
    for (std::size_t c = 0; c < width; ++c) {
      hash.AddCell(table.columns[c], !row[c].has_value(), row[c].value_or(std::string()));
    }
  }
  digest.checksum = hash.Value();
  return digest;
}

}  // namespace

std::optional<std::string> CopySourceProblem(LocalDb& source) {
  for (const std::string_view needed : {"dpjk_dp", "dpjk_cp"}) {
    if (!source.HasTable(needed)) {
      return "the file has no table " + std::string(needed) + ": not a store to copy";
    }
  }
  return std::nullopt;
}

std::optional<TableDigest> SqliteTableDigest(LocalDb& source, std::string_view name) {
  const CopiedTable* table = FindTable(name);
  if (table == nullptr) return std::nullopt;
  return SqliteDigestWithout(source, *table, {});
}

std::optional<TableDigest> PgTableDigest(PgConnection& target, std::string_view name) {
  const CopiedTable* table = FindTable(name);
  if (table == nullptr) return std::nullopt;
  const PgResult rows = target.Run(SelectAll(*table, table->pg_order));
  if (!rows.Ok()) return std::nullopt;
  TableDigest digest;
  Fnv64 hash;
  const int width = static_cast<int>(table->columns.size());
  for (int r = 0; r < rows.Rows(); ++r) {
    ++digest.rows;
    for (int c = 0; c < width; ++c) {
      hash.AddCell(table->columns[static_cast<std::size_t>(c)], rows.IsNull(r, c), rows.Text(r, c));
    }
  }
  digest.checksum = hash.Value();
  return digest;
}

StoreCopyReport CopyStoreToServer(LocalDb& source, PgConnection& target,
                                  const std::stop_token& stop,
                                  const std::function<void(std::string_view)>& progress) {
  StoreCopyReport report;
  if (const auto problem = CopySourceProblem(source)) {
    report.error = *problem;
    return report;
  }
  report.unknown_tables = UnknownTables(source);
  const auto tell = [&](const std::string& line) {
    if (progress) progress(line);
  };
  for (const CopiedTable& table : CopiedTables()) {
    TableCopyReport counts;
    counts.table = table.name;
    std::set<std::string> skipped_keys;
    const auto skip = [&](const SourceRow& row, const std::string& reason) {
      const std::string key = KeyText(table, row);
      skipped_keys.insert(key);
      ++counts.skipped;
      std::string named = key;
      named.append(": ").append(reason);
      counts.skipped_rows.push_back(named);
      std::string line = counts.table;
      line.append(" row ").append(key).append(" skipped: ").append(reason);
      tell(line);
    };
    if (source.HasTable(table.name)) {
      ResultSet rows = source.Query(SelectAll(table, table.sqlite_order));
      if (!rows.IsValid()) {
        report.error = "cannot read " + counts.table + " of sj.db";
        return report;
      }
      const std::size_t width = table.columns.size();
      bool more = true;
      while (more) {
        if (stop.stop_requested()) {
          report.error = "stopped";
          report.tables.push_back(counts);
          return report;
        }
        std::vector<SourceRow> batch;
        batch.reserve(static_cast<std::size_t>(kBatchRows));
        while (batch.size() < static_cast<std::size_t>(kBatchRows) && (more = rows.Next())) {
          SourceRow row(width);
          for (std::size_t c = 0; c < width; ++c) {
            const int column = static_cast<int>(c) + 1;
            if (!rows.IsNull(column)) row[c] = rows.ReadText(column);
          }
          if (const auto problem = RowProblem(row)) {
            skip(row, *problem);
          } else {
            batch.push_back(std::move(row));
          }
        }
        if (batch.empty()) continue;
        long written = 0;
        PgResult refused;
        const bool committed = target.InTransaction([&](const PgConnection::Runner& run) {
          PgResult result = WriteRows(run, table, batch);
          written = result.Affected();
          const bool ok = result.Ok();
          if (!ok) refused = std::move(result);
          return ok;
        });
        const auto fail = [&](const PgResult& result) {
          const std::string words = FirstLine(result.Error());
          report.error =
              "writing " + counts.table + " failed" + (words.empty() ? "" : ": " + words);
          report.tables.push_back(counts);
          return report;
        };
        if (!committed && !RefusedForItsData(refused)) return fail(refused);
        if (!committed) {
          // Some row of the batch holds what the server will not take: each row on its own, so
          // the others arrive and the bad ones are named.
          written = 0;
          const PgConnection::Runner direct = [&target](std::string_view sql,
                                                        std::span<const PgValue> values) {
            return target.Run(sql, values);
          };
          for (const SourceRow& row : batch) {
            if (stop.stop_requested()) break;
            const PgResult one = WriteRows(direct, table, std::span<const SourceRow>(&row, 1));
            if (one.Ok()) {
              written += one.Affected();
            } else if (RefusedForItsData(one)) {
              skip(row, FirstLine(one.Error()));
            } else {
              counts.copied += written;
              return fail(one);
            }
          }
        }
        counts.copied += written;
        tell(counts.table + ": +" + std::to_string(written) + " (" + std::to_string(counts.copied) +
             ")");
        if (stop.stop_requested()) {
          report.error = "stopped";
          report.tables.push_back(counts);
          return report;
        }
      }
    }
    const auto source_digest = SqliteDigestWithout(source, table, skipped_keys);
    const auto target_digest = PgTableDigest(target, table.name);
    if (!source_digest || !target_digest) {
      report.error = "cannot check " + counts.table;
      report.tables.push_back(counts);
      return report;
    }
    counts.source = *source_digest;
    counts.target = *target_digest;
    report.tables.push_back(counts);
  }
  report.complete = true;
  std::int64_t skipped = 0;
  for (const TableCopyReport& table : report.tables) {
    skipped += table.skipped;
    if (!(table.source == table.target)) {
      report.complete = false;
      report.error = table.table + " differs after the copy";
    }
  }
  if (skipped > 0 && report.complete) {
    report.complete = false;
    report.error = std::to_string(skipped) + (skipped == 1 ? " row" : " rows") +
                   " could not be copied (named above)";
  }
  return report;
}

}  // namespace qinghe
