#pragma once

#include <chrono>

namespace qinghe {

// The wait before try number `attempt` (2, 3, ...): first, then doubled each time.
std::chrono::milliseconds BackOffBefore(int attempt, std::chrono::milliseconds first);

}  // namespace qinghe
