#pragma once

// What in a store file an SQLite older than 3.8 could not read. sj.db must open in every SQLite
// from 3.7 on: an older library refuses the whole file as soon as one schema entry uses syntax
// it does not know. Tests of any layer that creates tables run this over the file they made.

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace qinghe::testing {

// One finding per schema entry or header field a 3.7 reader would refuse, naming the entry and
// the feature; empty when the file is readable by 3.7.
inline std::vector<std::string> LaterSqliteFeatures(const std::filesystem::path& file) {
  std::vector<std::string> found;
  // The header: a rollback journal (read/write versions 1; 2 is WAL, 3.7.0 reads that too) and
  // schema format 4 at most.
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    unsigned char header[100] = {};
    if (std::fread(header, 1, sizeof header, f) == sizeof header) {
      if (header[18] > 2 || header[19] > 2) found.push_back("header: file format version");
      const unsigned schema_format = (unsigned{header[44]} << 24) | (unsigned{header[45]} << 16) |
                                     (unsigned{header[46]} << 8) | unsigned{header[47]};
      if (schema_format > 4)
        found.push_back("header: schema format " + std::to_string(schema_format));
    }
    std::fclose(f);
  }
  struct Feature {
    const char* name;
    std::regex pattern;
  };
  const auto icase = std::regex::icase | std::regex::ECMAScript;
  const std::vector<Feature> features = {
      {"WITHOUT ROWID (3.8.2)", std::regex(R"(\)\s*WITHOUT\s+ROWID)", icase)},
      {"partial index (3.8.0)",
       std::regex(R"(^\s*CREATE\s+(UNIQUE\s+)?INDEX[\s\S]*\)\s*WHERE\b)", icase)},
      {"index on an expression (3.9.0)",
       std::regex(R"(^\s*CREATE\s+(UNIQUE\s+)?INDEX[^(]*\([^)]*\()", icase)},
      {"STRICT table (3.37.0)", std::regex(R"(\)\s*(WITHOUT\s+ROWID\s*,\s*)?STRICT\s*$)", icase)},
      {"generated column (3.31.0)",
       std::regex(R"(\bGENERATED\s+ALWAYS\b|\bAS\s*\([^)]*\)\s*(STORED|VIRTUAL)\b)", icase)},
      {"UPSERT or RETURNING in a trigger (3.24/3.35)",
       std::regex(
           R"(^\s*CREATE\s+(TEMP\w*\s+)?TRIGGER[\s\S]*\b(ON\s+CONFLICT[\s\S]*DO|RETURNING)\b)",
           icase)},
  };
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(handle);
    found.push_back("cannot open " + file.string());
    return found;
  }
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(handle, "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL", -1,
                         &rows, nullptr) == SQLITE_OK) {
    while (sqlite3_step(rows) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
      const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
      for (const Feature& feature : features) {
        if (std::regex_search(sql, feature.pattern)) found.push_back(name + ": " + feature.name);
      }
    }
  } else {
    found.push_back("cannot read the schema");
  }
  sqlite3_finalize(rows);
  sqlite3_close(handle);
  return found;
}

}  // namespace qinghe::testing
