#include "store/shop_counts.h"

#include <optional>

#include "store/date_text.h"
#include "store/local_db.h"
#include "store/table_cursor.h"

namespace qinghe {

namespace {

std::string CountOf(ResultSet rows) {
  if (!rows.Next()) return "0";
  std::string count = rows.ReadText(1);
  return count.empty() ? "0" : count;
}

}  // namespace

std::string CountShopItems(LocalDb& db, int mode, std::string_view shopId, std::string_view today) {
  TableCursor guard;
  if (!guard.Open("dpjk_cp", db)) return "0";
  if (mode == 0) {
    return CountOf(db.Query("SELECT COUNT(*) FROM dpjk_cp WHERE id=?", {shopId}));
  }
  if (mode < 1 || mode > 3) return "0";

  const std::optional<std::string> day = DatePartOf(today);
  if (!day) return "0";
  constexpr std::string_view kWithin =
      "SELECT COUNT(*) FROM dpjk_cp WHERE id=? AND time>=? AND time<=?";
  if (mode == 1) {
    return CountOf(db.Query(kWithin, {shopId, *day + " 00:00:00", *day + " 23:59:59"}));
  }
  if (mode == 2) {
    const auto yesterday = ShiftDate(*day, -1);
    if (!yesterday) return "0";
    return CountOf(db.Query(kWithin, {shopId, *yesterday + " 00:00:00", *yesterday + " 23:59:59"}));
  }
  // From the last second of the day seven days back to the first second of today.
  const auto weekAgo = ShiftDate(*day, -7);
  if (!weekAgo) return "0";
  return CountOf(db.Query(kWithin, {shopId, *weekAgo + " 23:59:59", *day + " 00:00:00"}));
}

}  // namespace qinghe
