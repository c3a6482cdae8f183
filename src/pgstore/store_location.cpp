/*
 * Works out whether a store location names a PostgreSQL server and opens the matching store. A
 * location with a postgres scheme opens a PostgresStore; any other location opens sj.db in the
 * data folder. The two address helpers parse the location with libpq's PQconninfoParse, so a label
 * can be shown without the password.
 */
#include "pgstore/store_location.h"

#include <libpq-fe.h>

#include <string>

#include "pgstore/postgres_store.h"
#include "store/chosen_store.h"
#include "store/empty_store.h"
#include "store/store_file.h"

namespace qinghe {

// Only these two URL schemes count, so a keyword=value conninfo string goes down the file path.
bool IsServerStore(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

bool ServerAddressHasPassword(std::string_view location) {
  const std::string text(location);
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
  PQfreemem(error);
  // An address libpq cannot parse reads as having no password.
  if (options == nullptr) return false;
  bool has_password = false;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (std::string_view(option->keyword) == "password" && option->val != nullptr &&
        *option->val != '\0') {
      has_password = true;
    }
  }
  PQconninfoFree(options);
  return has_password;
}

std::string ServerName(std::string_view location) {
  const std::string text(location);
  char* parse_error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &parse_error);
  PQfreemem(parse_error);
  if (options == nullptr) return "PostgreSQL";
  std::string user;
  std::string host;
  std::string port;
  std::string database;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (option->val == nullptr) continue;
    const std::string_view keyword = option->keyword;
    if (keyword == "user") user = option->val;
    // A host keyword overwrites an earlier hostaddr, and hostaddr fills in only while no host has
    // been seen.
    if (keyword == "host" || (keyword == "hostaddr" && host.empty())) host = option->val;
    if (keyword == "port") port = option->val;
    if (keyword == "dbname") database = option->val;
  }
  PQconninfoFree(options);
  std::string name = "PostgreSQL ";
  if (!user.empty()) name += user + "@";
  name += host.empty() ? std::string("localhost") : host;
  if (!port.empty()) name += ":" + port;
  if (!database.empty()) name += "/" + database;
  return name;
}

bool OpenChosenStore(ChosenStore& db, std::string_view location,
                     const std::filesystem::path& data_folder, std::string* error,
                     std::stop_token stop) {
  if (IsServerStore(location)) {
    auto server = PostgresStore::Open(location, error, std::move(stop));
    if (!server) {
      // On failure `db` is left closed, so no earlier store stays chosen.
      db.Close();
      // The server first, as the address names it (never its password), then libpq's reason.
      if (error != nullptr) *error = ServerName(location) + ": " + *error;
      return false;
    }
    db.UseServer(std::move(server));
    return true;
  }
  // The location text plays no part here; the file is always sj.db under data_folder.
  if (OpenLocalStore(db.UseFile(), data_folder / "sj.db")) return true;
  if (error != nullptr) *error = StoreOpenProblem(data_folder / "sj.db");
  return false;
}

}  // namespace qinghe
