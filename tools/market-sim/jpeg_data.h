#pragma once

#include <cstddef>
#include <span>

namespace qinghe::sim {

inline constexpr size_t kEmbeddedJpegCount = 4;

// One of the built-in 50x50 JPEG pictures (index taken modulo kEmbeddedJpegCount).
std::span<const unsigned char> EmbeddedJpeg(size_t index);

}  // namespace qinghe::sim
