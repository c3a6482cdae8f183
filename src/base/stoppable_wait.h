#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace qinghe {

// Waits `wait`, or less when `stop` is requested. With `keep_alive` set, it is called before the
// wait and after each slice of at most a second, so whatever it keeps alive (a login page, a
// connection) does not lapse during a long wait. True when the full wait passed and no stop was
// requested.
bool StoppableWait(std::chrono::milliseconds wait, const std::stop_token& stop,
                   const std::function<void()>& keep_alive = {});

}  // namespace qinghe
