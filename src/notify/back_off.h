#pragma once

#include <chrono>
#include <stop_token>

namespace qinghe {

// Waits `wait`, or less when `stop` is triggered; false when stopped.
bool WaitOrStop(std::chrono::milliseconds wait, const std::stop_token& stop);

// The wait before try number `attempt` (2, 3, ...): first, then doubled each time.
std::chrono::milliseconds BackOffBefore(int attempt, std::chrono::milliseconds first);

}  // namespace qinghe
