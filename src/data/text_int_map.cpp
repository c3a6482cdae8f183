/*
 * Maps text keys to 32-bit values in a chained hash table. Hash turns a key into a 32-bit number,
 * BucketIndex picks the bucket, and each entry keeps its hash so most mismatches are skipped
 * without comparing strings. Put doubles the bucket count once fill_count_ would reach threshold_
 * (load factor times bucket count). Rehash moves every entry into the new buckets and resets
 * fill_count_ to the number of non-empty buckets. The constructor calls Init, so a map is usable
 * as soon as it is built.
 */
#include "data/text_int_map.h"

#include <algorithm>
#include <cstdlib>

namespace qinghe {

namespace {

constexpr int kInitialBuckets = 16;
constexpr double kDefaultLoadFactor = 0.75;
// Bucket counts stay well inside int; a request above this is clamped.
constexpr int kMaxBuckets = 1 << 30;

// Smallest power of two not below `n`, capped at kMaxBuckets: 0 and 1 give 1, 20 gives 32, and
// anything above 2^30 gives 2^30.
int RoundUpToPowerOfTwo(int n) {
  int p = 1;
  while (p < n && p < kMaxBuckets) p <<= 1;
  return p;
}

}  // namespace

TextIntMap::TextIntMap() {
  Init();
}

void TextIntMap::Init() {
  buckets_.assign(kInitialBuckets, {});
  load_factor_ = kDefaultLoadFactor;
  fill_count_ = 0;
  entry_count_ = 0;
  rehash_count_ = 0;
  UpdateThreshold();
}

bool TextIntMap::Create(int bucket_count, bool rebuild, double load_factor, bool set_load_factor) {
  if (bucket_count < 0) return false;
  // Both checks come before any change, so a refused call leaves the map as it was.
  if (set_load_factor && !(load_factor > 0.0 && load_factor <= 1.0)) return false;
  if (set_load_factor) load_factor_ = load_factor;
  const int count = RoundUpToPowerOfTwo(bucket_count);
  // The rebuild path keeps rehash_count_; only Rehash raises it.
  if (rebuild) {
    buckets_.assign(count, {});
    fill_count_ = 0;
    entry_count_ = 0;
    UpdateThreshold();
  } else {
    Rehash(count);
  }
  return true;
}

bool TextIntMap::Put(std::string_view key, std::int32_t value, bool keep_existing) {
  const std::uint32_t hash = Hash(key);
  // This reference is not used after Rehash, which replaces the bucket vectors; the insertion
  // below computes the index again for the new count.
  auto& bucket = buckets_[BucketIndex(hash, bucket_count())];
  for (Entry& e : bucket) {
    if (e.hash == hash && e.key == key) {
      if (keep_existing) return false;
      e.value = value;
      return true;
    }
  }
  // Only a new key can trigger growth. With 16 buckets and 0.75 the threshold is 12, so the key
  // arriving when fill_count_ is 11 doubles the table to 32 first.
  if (fill_count_ + 1 >= threshold_ && bucket_count() < kMaxBuckets) {
    Rehash(bucket_count() * 2);
  }
  buckets_[BucketIndex(hash, bucket_count())].push_back(Entry{hash, std::string(key), value});
  ++fill_count_;
  ++entry_count_;
  return true;
}

std::int32_t TextIntMap::Get(std::string_view key, bool* found) const {
  const std::uint32_t hash = Hash(key);
  for (const Entry& e : buckets_[BucketIndex(hash, bucket_count())]) {
    if (e.hash == hash && e.key == key) {
      if (found) *found = true;
      return e.value;
    }
  }
  // A stored 0 and a missing key both return 0; only `found` tells them apart.
  if (found) *found = false;
  return 0;
}

bool TextIntMap::Remove(std::string_view key) {
  const std::uint32_t hash = Hash(key);
  auto& bucket = buckets_[BucketIndex(hash, bucket_count())];
  auto it = std::find_if(bucket.begin(), bucket.end(),
                         [&](const Entry& e) { return e.hash == hash && e.key == key; });
  if (it == bucket.end()) return false;
  bucket.erase(it);
  --entry_count_;
  if (bucket.empty()) --fill_count_;
  return true;
}

std::uint32_t TextIntMap::Hash(std::string_view key) {
  std::uint32_t h = 0;
  // Unsigned arithmetic wraps modulo 2^32. For example, "ab" hashes to 97 * 31 + 98 = 3105.
  for (unsigned char c : key) h = h * 31u + c;
  return h;
}

int TextIntMap::BucketIndex(std::uint32_t hash, int bucket_count) {
  const auto signed_hash = static_cast<std::int32_t>(hash);
  // The remainder has the sign of the hash, and abs makes it non-negative. Bucket counts stay at
  // or below 2^30, so the result always lies in [0, bucket_count). A hash of 0xFFFFFFFF reads as
  // -1 and lands in bucket 1 of 16, not bucket 15.
  return std::abs(signed_hash % bucket_count);
}

void TextIntMap::UpdateThreshold() {
  threshold_ = static_cast<int>(load_factor_ * bucket_count());
}

void TextIntMap::Rehash(int new_bucket_count) {
  // At least one bucket is kept, so BucketIndex never divides by zero.
  std::vector<std::vector<Entry>> fresh(std::max(new_bucket_count, 1));
  const int n = static_cast<int>(fresh.size());
  for (auto& bucket : buckets_) {
    for (Entry& e : bucket) fresh[BucketIndex(e.hash, n)].push_back(std::move(e));
  }
  buckets_ = std::move(fresh);
  fill_count_ = static_cast<int>(
      std::count_if(buckets_.begin(), buckets_.end(), [](const auto& b) { return !b.empty(); }));
  ++rehash_count_;
  UpdateThreshold();
}

}  // namespace qinghe
