#include "pgstore/store_location.h"

#include "pgstore/pg_engine.h"
#include "store/empty_store.h"
#include "store/local_db.h"

namespace qinghe {

bool IsServerStore(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

bool OpenChosenStore(LocalDb& db, std::string_view location,
                     const std::filesystem::path& data_folder, std::string* error) {
  if (IsServerStore(location)) {
    auto engine = PgEngine::Open(location, error);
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
