#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qinghe::bench {

// The day the generated data is seen from: items spread over the 120 days up to it.
inline constexpr const char* kToday = "2024-03-10";
inline constexpr const char* kNow = "2024-03-10 14:05:09";

struct StoreFileSpec {
  int shops = 1000;
  int itemsPerShop = 1000;
};

// Writes an sj.db with `spec.shops` shops and `spec.shops * spec.itemsPerShop` items at `file`
// (replacing nothing: the file must not exist), the way the program would have filled it, then
// opens it once with OpenLocalStore so that its indexes exist. False on any failure.
bool GenerateStoreFile(const std::filesystem::path& file, const StoreFileSpec& spec);

// The shop ids and a sample of stored item ids of a generated file.
std::string ShopIdOf(int shop);
std::string ItemIdOf(long long item);

}  // namespace qinghe::bench
