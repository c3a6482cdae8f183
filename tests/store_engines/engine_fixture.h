#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../store/store_fixture.h"
#include "pgstore/pg_connection.h"
#include "pgstore/store_location.h"
#include "store/chosen_store.h"
#include "store/sqlite_store.h"
#include "support/pg_server.h"

namespace qinghe::testing {

enum class Engine { kSqlite, kPostgres };

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::kSqlite ? "sqlite" : "postgresql";
}

// A fresh, empty store of the engine under test: sj.db in a temporary folder, or a new database
// on the test program's own PostgreSQL server.
class EngineTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qinghe-engine-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    location_ = folder_.string();
    if (GetParam() == Engine::kPostgres) {
      PgServer* server = SharedPgServer();
      ASSERT_NE(server, nullptr) << "no PostgreSQL server for the test";
      location_ = server->CreateDatabase();
      ASSERT_FALSE(location_.empty());
    }
    std::string error;
    ASSERT_TRUE(OpenChosenStore(db_, location_, folder_, &error)) << error;
  }
  void TearDown() override {
    db_.Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The columns of a table's rows in table order (or by `order_by`), joined by '|', NULL shown as
  // "NULL": the rows as another reader of the store sees them, read over a connection of their own.
  std::vector<std::string> Select(const std::string& table, const std::vector<std::string>& columns,
                                  const std::string& where = "",
                                  const std::string& order_by = "") const {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) sql += " || '|' || ";
      sql += "coalesce(\"" + columns[i] + "\", 'NULL')";
    }
    sql += " FROM " + table + (where.empty() ? "" : " WHERE " + where) + " ORDER BY ";
    if (!order_by.empty()) {
      sql += order_by;
    } else {
      sql += GetParam() == Engine::kSqlite ? "_ROWID_" : "qinghe_row";
    }
    if (GetParam() == Engine::kSqlite) return Rows(folder_ / "sj.db", sql);
    std::vector<std::string> rows;
    auto connection = PgConnection::Connect(location_);
    if (!connection) return rows;
    const PgResult result = connection->Run(sql);
    for (int r = 0; r < result.Rows(); ++r) rows.push_back(result.Text(r, 0));
    return rows;
  }

  std::filesystem::path folder_;
  std::string location_;  // the server address, or the folder of sj.db
  ChosenStore db_;
};

}  // namespace qinghe::testing
