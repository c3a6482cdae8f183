#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

// A small hash map from text to a 32-bit integer, with chained buckets. Keys compare byte for
// byte. It holds the names of HTML character references for TextCodec.
class TextIntMap {
 public:
  TextIntMap();

  // 16 buckets, load factor 0.75, no entries.
  void Init();
  // Resizes to `bucket_count` rounded up to the next power of two. `rebuild` drops every entry;
  // otherwise the entries are kept and rehashed. With `set_load_factor` the load factor becomes
  // `load_factor`, which must lie in (0, 1]. False (and nothing changed) for a negative count or
  // a refused load factor.
  bool Create(int bucket_count, bool rebuild, double load_factor = 0.75,
              bool set_load_factor = false);
  // Adds an absent key. A present key gets the new value unless `keep_existing` is set, in which
  // case false is returned.
  bool Put(std::string_view key, std::int32_t value, bool keep_existing = false);
  // The value of `key`; 0 and *found = false when absent.
  std::int32_t Get(std::string_view key, bool* found = nullptr) const;
  bool Remove(std::string_view key);

  // h = h * 31 + byte over the key's bytes, kept to 32 bits.
  static std::uint32_t Hash(std::string_view key);
  // |hash mod bucket_count| with the hash read as a signed 32-bit number (0-based).
  static int BucketIndex(std::uint32_t hash, int bucket_count);

  int size() const { return entry_count_; }
  int bucket_count() const { return static_cast<int>(buckets_.size()); }
  int rehash_count() const { return rehash_count_; }

 private:
  struct Entry {
    std::uint32_t hash;
    std::string key;
    std::int32_t value;
  };

  void UpdateThreshold();
  void Rehash(int new_bucket_count);

  std::vector<std::vector<Entry>> buckets_;
  double load_factor_ = 0.75;
  int threshold_ = 0;
  int fill_count_ = 0;
  int entry_count_ = 0;
  int rehash_count_ = 0;
};

}  // namespace qinghe
