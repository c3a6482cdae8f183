#include "pgstore/store_location.h"

#include <libpq-fe.h>

#include <string>

#include "pgstore/pg_engine.h"
#include "store/empty_store.h"
#include "store/local_db.h"

namespace qinghe {

bool IsServerStore(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

bool ServerAddressHasPassword(std::string_view location) {
  const std::string text(location);
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
  PQfreemem(error);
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

bool OpenChosenStore(LocalDb& db, std::string_view location,
                     const std::filesystem::path& data_folder, std::string* error,
                     std::stop_token stop) {
  if (IsServerStore(location)) {
    auto engine = PgEngine::Open(location, error, std::move(stop));
    if (!engine) {
      db.Close();
      return false;
    }
    db.UseEngine(std::move(engine));
    return true;
  }
  return OpenLocalStore(db, data_folder / "sj.db");
}

}  // namespace qinghe
