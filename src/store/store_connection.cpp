#include "store/store_connection.h"

#include <sqlite3.h>

#include <cctype>
#include <climits>

namespace qinghe {

StoreConnection::~StoreConnection() {
  // close_v2 never fails for lack of finalization; every statement of ours is finalized before
  // the last holder of the connection lets go, so the handle is freed here.
  sqlite3_close_v2(handle_);
}

namespace {

bool OnlyBlanksOrSemicolons(const char* tail, const char* end) {
  for (const char* p = tail; p != nullptr && p < end; ++p) {
    if (*p != ';' && !std::isspace(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

}  // namespace

sqlite3_stmt* PrepareBound(sqlite3* handle, std::string_view sql,
                           std::initializer_list<std::string_view> values) {
  if (handle == nullptr || sql.empty() || sql.size() > static_cast<std::size_t>(INT_MAX)) {
    return nullptr;
  }
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &statement, &tail) !=
          SQLITE_OK ||
      statement == nullptr) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  // One statement only: a second one in the text would never run, and a mismatch between the
  // placeholders and the values given is a caller's mistake that must not run half-bound.
  if (!OnlyBlanksOrSemicolons(tail, sql.data() + sql.size()) ||
      sqlite3_bind_parameter_count(statement) != static_cast<int>(values.size())) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  int index = 1;
  for (std::string_view value : values) {
    if (sqlite3_bind_text64(statement, index++, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK) {
      sqlite3_finalize(statement);
      return nullptr;
    }
  }
  return statement;
}

}  // namespace qinghe
