#pragma once

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <string>

namespace qinghe::sim {

// A member of a signed call's request data as text: strings as they are, numbers in decimal.
inline std::string MemberText(const nlohmann::json& data, const char* name) {
  const auto it = data.find(name);
  if (it == data.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  return {};
}

// A member of the request data as a whole number, or `fallback` when it is not one.
inline int64_t MemberInt(const nlohmann::json& data, const char* name, int64_t fallback) {
  const std::string text = MemberText(data, name);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

}  // namespace qinghe::sim
