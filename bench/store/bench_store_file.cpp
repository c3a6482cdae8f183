/*
 * Builds a benchmark sj.db in three steps: it writes the empty store image to a new file, fills
 * the shop and item tables through raw SQLite inside one transaction, then opens the file once
 * through OpenLocalStore. Shop and item ids come from ShopIdOf and ItemIdOf, so benchmarks can
 * name stored rows without reading them back. The generator's seed is fixed, so the same spec
 * always produces the same shops, items and times.
 */
#include "bench_store_file.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>

#include "base/date_time.h"
#include "store/empty_store.h"
#include "store/sqlite_store.h"

namespace qinghe::bench {

namespace {

// Closes the connection on every return, including the early false returns in the middle of the
// fill.
struct Connection {
  sqlite3* handle = nullptr;
  ~Connection() { sqlite3_close(handle); }
};

struct Statement {
  sqlite3_stmt* handle = nullptr;
  ~Statement() { sqlite3_finalize(handle); }
};

// SQLITE_TRANSIENT makes SQLite copy the text, so temporary strings can be passed in and can die
// right after the call.
void Bind(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

// The % 100 keeps the output at two digits; for example, 7 gives "07".
std::string TwoDigits(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02u", value % 100);
  return buffer;
}

}  // namespace

// For example, shop 2 gives 2200000000 + 15838 = 2200015838.
std::string ShopIdOf(int shop) {
  return std::to_string(2200000000LL + shop * 7919LL);
}

std::string ItemIdOf(long long item) {
  // Multiplying by an odd constant permutes 32-bit values: distinct, scattered ids.
  const std::uint32_t scattered = static_cast<std::uint32_t>(item) * 2654435761u;
  // Results lie between 600000000000 and 604294967295; item and item + 2^32 give the same id.
  return std::to_string(600000000000LL + scattered);
}

bool GenerateStoreFile(const std::filesystem::path& file, const StoreFileSpec& spec) {
  {
    const auto image = EmptyStoreImage();
    // The "x" mode makes fopen fail if the file already exists, so an existing file is never
    // overwritten.
    std::FILE* out = std::fopen(file.c_str(), "wbx");
    if (out == nullptr) return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    std::fclose(out);
    if (!written) return false;
  }
  {
    Connection db;
    if (sqlite3_open(file.c_str(), &db.handle) != SQLITE_OK) return false;
    // A negative cache_size is in KiB, which gives about 32 MB of page cache; the BEGIN means all
    // rows are committed once.
    sqlite3_exec(db.handle, "PRAGMA cache_size=-32000; BEGIN", nullptr, nullptr, nullptr);

    // Declared after db, so it is destroyed first; sqlite3_close returns SQLITE_BUSY while
    // statements are still unfinalized.
    Statement shop;
    sqlite3_prepare_v2(db.handle,
                       "INSERT INTO dpjk_dp (name, area, totalSold, id, logo, time, zdxz, sxtime) "
                       "VALUES (?, '浙江 杭州', '1.2万', ?, ?, '2023-11-01 09:00:00', '是', ?)",
                       -1, &shop.handle, nullptr);
    for (int s = 0; s < spec.shops; ++s) {
      Bind(shop.handle, 1, "青禾测试店铺" + std::to_string(s));
      Bind(shop.handle, 2, ShopIdOf(s));
      Bind(shop.handle, 3, "//img.alicdn.com/shop/logo" + std::to_string(s) + ".jpg");
      Bind(shop.handle, 4, std::string(kNow));
      if (sqlite3_step(shop.handle) != SQLITE_DONE) return false;
      sqlite3_reset(shop.handle);
    }

    Statement item;
    sqlite3_prepare_v2(db.handle,
                       "INSERT INTO dpjk_cp VALUES (?, ?, ?, ?, ?, ?, ?, '59.00', ?, '39.90', "
                       "'100+', '12', '345', ?)",
                       -1, &item.handle, nullptr);
    // Computed in long long, so shops × itemsPerShop cannot overflow int.
    const long long total = static_cast<long long>(spec.shops) * spec.itemsPerShop;
    std::uint64_t random = 88172645463325252ULL;
    for (long long i = 0; i < total; ++i) {
      // One xorshift64 step; it picks the item's shop and its time of day.
      random ^= random << 13;
      random ^= random >> 7;
      random ^= random << 17;
      const int s = static_cast<int>(random % static_cast<std::uint64_t>(spec.shops));
      // Oldest items first, as a store filled over time: day 119 back down to today.
      const int daysBack = 119 - static_cast<int>(i * 120 / total);
      // If the shift fails, the date falls back to today.
      const std::string date = ShiftDate(kToday, -daysBack).value_or(kToday);
      // Gives seconds 0–86399 of the day; for example, 3725 becomes 01:02:05.
      const unsigned seconds = static_cast<unsigned>(random >> 20) % 86400;
      const std::string time = date + " " + TwoDigits(seconds / 3600) + ":" +
                               TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
      Bind(item.handle, 1, ItemIdOf(i));
      Bind(item.handle, 2, "http://img.alicdn.com/bao/uploaded/i4/" + ItemIdOf(i) + ".jpg");
      Bind(item.handle, 3, "青禾测试店铺" + std::to_string(s));
      Bind(item.handle, 4, ShopIdOf(s));
      Bind(item.handle, 5, "2024春季新款 宽松休闲 纯棉长袖衬衫 男女同款 " + std::to_string(i));
      Bind(item.handle, 6, time);
      Bind(item.handle, 7, date);
      Bind(item.handle, 8, time);
      Bind(item.handle, 9, time);
      if (sqlite3_step(item.handle) != SQLITE_DONE) return false;
      sqlite3_reset(item.handle);
    }
    if (sqlite3_exec(db.handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  }
  // The program's own first open adds the indexes.
  SqliteStore db;
  return OpenLocalStore(db, file);
}

}  // namespace qinghe::bench
