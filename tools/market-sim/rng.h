#pragma once

#include <cstdint>

namespace qinghe::sim {

// SplitMix64: tiny, fast and identical on every platform and standard library, so one seed
// always yields the same data set (std::uniform_int_distribution is implementation-defined).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // A value in [lo, hi], both included; the modulo bias is irrelevant for test data.
  int64_t Range(int64_t lo, int64_t hi) {
    const auto span = static_cast<uint64_t>(hi - lo) + 1;
    return lo + static_cast<int64_t>(Next() % span);
  }

  bool Chance(int percent) { return Range(0, 99) < percent; }

  template <typename Container>
  const auto& Pick(const Container& items) {
    return items[static_cast<size_t>(Range(0, static_cast<int64_t>(items.size()) - 1))];
  }

 private:
  uint64_t state_;
};

// A seed for an independent stream derived from the main seed and a salt.
inline uint64_t MixSeed(uint64_t seed, uint64_t salt) {
  Rng rng(seed ^ (salt * 0xd1b54a32d192ed03ULL));
  return rng.Next();
}

}  // namespace qinghe::sim
