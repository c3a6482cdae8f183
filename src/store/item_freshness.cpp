#include "store/item_freshness.h"

#include "store/local_db.h"
#include "store/result_set.h"

namespace qinghe {

std::vector<std::string> ItemsDueForDetails(LocalDb& db, std::string_view shop_id,
                                            std::string_view day_ago, std::string_view week_ago) {
  std::vector<std::string> due;
  ResultSet rows = db.Query(
      "SELECT itemId FROM dpjk_cp WHERE id=? AND (sxtime IS NULL OR sxtime='' OR "
      "(tjtime>=? AND sxtime<=?) OR sxtime<=?) ORDER BY _ROWID_",
      {shop_id, week_ago, day_ago, week_ago});
  while (rows.Next()) due.push_back(rows.ReadText(1));
  return due;
}

std::string ItemStoredTime(LocalDb& db, std::string_view item_id) {
  ResultSet rows =
      db.Query("SELECT tjtime FROM dpjk_cp WHERE itemId=? ORDER BY _ROWID_ LIMIT 1", {item_id});
  return rows.Next() ? rows.ReadText(1) : std::string();
}

}  // namespace qinghe
