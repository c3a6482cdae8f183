/*
 * Computes the wait before retry attempt: 2 gives first, 3 twice that, 4 four times; lower numbers
 * give first.
 */
#include "notify/back_off.h"

namespace qinghe {

std::chrono::milliseconds BackOffBefore(int attempt, std::chrono::milliseconds first) {
  std::chrono::milliseconds wait = first;
  for (int i = 2; i < attempt; ++i) wait *= 2;
  return wait;
}

}  // namespace qinghe
