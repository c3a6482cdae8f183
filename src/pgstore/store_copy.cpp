#include "pgstore/store_copy.h"

#include <array>
#include <charconv>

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
  std::string_view key;           // the primary key, for ON CONFLICT
  std::string_view sqlite_order;  // table order in sj.db
  std::string_view pg_order;      // the same order on the server
};

const std::array<CopiedTable, 5>& CopiedTables() {
  static const std::array<CopiedTable, 5> tables = {{
      {"dpjk_dp",
       {{"name"}, {"area"}, {"totalSold"}, {"id"}, {"logo"}, {"time"}, {"zdxz"}, {"sxtime"}},
       R"("name", "id")",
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
       "_ROWID_",
       "qinghe_row"},
      {"qinghe_settings", {{"key"}, {"value"}}, "key", "key", "key"},
      {"qinghe_item_state",
       {{"itemId"}, {"gone", "integer"}, {"gone_time"}, {"reason"}},
       R"("itemId")",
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
       R"("itemId", "time")",
       R"("itemId", "time")"},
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

// Writes the batch in one multi-row INSERT whose values are all bound.
bool WriteBatch(const PgConnection::Runner& run, const CopiedTable& table,
                const std::vector<PgValue>& values, int rows, long& written) {
  const std::size_t width = table.columns.size();
  std::string sql =
      "INSERT INTO " + std::string(table.name) + " (" + ColumnList(table) + ") VALUES ";
  int placeholder = 1;
  for (int r = 0; r < rows; ++r) {
    sql += r == 0 ? "(" : ", (";
    for (std::size_t c = 0; c < width; ++c) {
      if (c > 0) sql += ", ";
      sql += '$';
      sql += std::to_string(placeholder++);
      if (!table.columns[c].pg_type.empty()) sql.append("::").append(table.columns[c].pg_type);
    }
    sql += ")";
  }
  sql += " ON CONFLICT (" + std::string(table.key) + ") DO NOTHING";
  const PgResult result = run(sql, values);
  written = result.Affected();
  return result.Ok();
}

}  // namespace

std::optional<TableDigest> SqliteTableDigest(LocalDb& source, std::string_view name) {
  const CopiedTable* table = FindTable(name);
  if (table == nullptr) return std::nullopt;
  // A table sj.db never made is an empty one.
  if (!source.HasTable(name)) return TableDigest{0, Fnv64().Value()};
  ResultSet rows = source.Query(SelectAll(*table, table->sqlite_order));
  if (!rows.IsValid()) return std::nullopt;
  TableDigest digest;
  Fnv64 hash;
  const int width = static_cast<int>(table->columns.size());
  while (rows.Next()) {
    ++digest.rows;
    for (int c = 1; c <= width; ++c) {
      hash.AddCell(table->columns[static_cast<std::size_t>(c - 1)], rows.IsNull(c),
                   rows.ReadText(c));
    }
  }
  digest.checksum = hash.Value();
  return digest;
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
  for (const CopiedTable& table : CopiedTables()) {
    TableCopyReport counts;
    counts.table = table.name;
    if (source.HasTable(table.name)) {
      ResultSet rows = source.Query(SelectAll(table, table.sqlite_order));
      if (!rows.IsValid()) {
        report.error = "cannot read " + counts.table + " of sj.db";
        return report;
      }
      const int width = static_cast<int>(table.columns.size());
      bool more = true;
      while (more) {
        if (stop.stop_requested()) {
          report.error = "stopped";
          report.tables.push_back(counts);
          return report;
        }
        // Texts of the batch; the bound values point into them.
        std::vector<std::optional<std::string>> cells;
        cells.reserve(static_cast<std::size_t>(kBatchRows) * static_cast<std::size_t>(width));
        int batch_rows = 0;
        while (batch_rows < kBatchRows && (more = rows.Next())) {
          for (int c = 1; c <= width; ++c) {
            cells.push_back(rows.IsNull(c) ? std::nullopt
                                           : std::optional<std::string>(rows.ReadText(c)));
          }
          ++batch_rows;
        }
        if (batch_rows == 0) break;
        std::vector<PgValue> values;
        values.reserve(cells.size());
        for (const auto& cell : cells) values.push_back(cell ? PgValue(*cell) : std::nullopt);
        long written = 0;
        const bool committed = target.InTransaction([&](const PgConnection::Runner& run) {
          return WriteBatch(run, table, values, batch_rows, written);
        });
        if (!committed) {
          report.error = "writing " + counts.table + " failed";
          report.tables.push_back(counts);
          return report;
        }
        counts.copied += written;
        if (progress) {
          progress(counts.table + ": +" + std::to_string(written) + " (" +
                   std::to_string(counts.copied) + ")");
        }
      }
    }
    const auto source_digest = SqliteTableDigest(source, table.name);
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
  for (const TableCopyReport& table : report.tables) {
    if (!(table.source == table.target)) {
      report.complete = false;
      report.error = table.table + " differs after the copy";
    }
  }
  return report;
}

}  // namespace qinghe
