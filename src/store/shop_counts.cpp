#include "store/shop_counts.h"

#include <charconv>
#include <optional>
#include <string>

#include "store/date_text.h"
#include "store/local_db.h"
#include "store/table_cursor.h"

namespace qinghe {

namespace {

std::int64_t CountOf(ResultSet rows) {
  if (!rows.Next()) return 0;
  const std::string count = rows.ReadText(1);
  std::int64_t value = 0;
  std::from_chars(count.data(), count.data() + count.size(), value);
  return value;
}

}  // namespace

std::int64_t CountShopItems(LocalDb& db, CountWindow window, std::string_view shop_id,
                            std::string_view today) {
  TableCursor guard;
  if (!guard.Open("dpjk_cp", db)) return 0;
  if (window == CountWindow::kAll) {
    return CountOf(db.Query("SELECT COUNT(*) FROM dpjk_cp WHERE id=?", {shop_id}));
  }

  const std::optional<std::string> day = DatePartOf(today);
  if (!day) return 0;
  constexpr std::string_view kWithin =
      "SELECT COUNT(*) FROM dpjk_cp WHERE id=? AND time>=? AND time<=?";
  switch (window) {
    case CountWindow::kToday:
      return CountOf(db.Query(kWithin, {shop_id, *day + " 00:00:00", *day + " 23:59:59"}));
    case CountWindow::kYesterday: {
      const auto yesterday = ShiftDate(*day, -1);
      if (!yesterday) return 0;
      return CountOf(
          db.Query(kWithin, {shop_id, *yesterday + " 00:00:00", *yesterday + " 23:59:59"}));
    }
    case CountWindow::kLastSevenDays: {
      // From the last second of the day seven days back to the first second of today.
      const auto week_ago = ShiftDate(*day, -7);
      if (!week_ago) return 0;
      return CountOf(db.Query(kWithin, {shop_id, *week_ago + " 23:59:59", *day + " 00:00:00"}));
    }
    case CountWindow::kAll:
      break;
  }
  return 0;
}

}  // namespace qinghe
