/*
 * Turns the accessor tail of a path into property keys and walks those keys over a Json tree the
 * way script member access would. ParseAccessors splits ".name", "[12]" and quoted brackets into
 * keys, giving a numeric bracket the number's script text. Evaluate reads the keys one at a time
 * through Member and tracks whether the result is a value, undefined, an inherited function or an
 * error. Writes use FindHolder to reach the object or array holding the last key, then Assign or
 * Delete on it. Array elements that are deleted or skipped over are discarded values, which Member
 * reads as undefined.
 */
#include "data/json_path.h"

#include <array>
#include <charconv>

#include <unicode/utf8.h>

namespace qinghe::json_detail {

namespace {

// Arrays are grown by a write past their end only this far; a larger jump would allocate
// without bound for a single index.
constexpr std::size_t kMaxArrayGrowth = 1 << 16;

// Methods every value inherits from Object.prototype; reading one yields a function.
constexpr std::array<std::string_view, 9> kInheritedMethods = {
    "constructor",    "toString",      "toLocaleString",       "valueOf",
    "hasOwnProperty", "isPrototypeOf", "propertyIsEnumerable", "toJSONString",
    "parseJSON"};

bool IsInherited(std::string_view key) {
  for (std::string_view m : kInheritedMethods) {
    if (m == key) return true;
  }
  return false;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Bytes 0x80 and above count as identifier starts, so any UTF-8 text can appear in a dotted name
// without being decoded.
bool IsIdentStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

bool IsIdentPart(unsigned char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A numeric literal inside brackets; its key is the number's text as a script writes it.
std::optional<std::string> ReadNumberKey(std::string_view s, std::size_t& i) {
  // "[01]" and "[1]" give the same key, both from JsNumberText(1).
  bool negative = false;
  // White space may sit between the minus and the digits, as in "[- 1]".
  if (s[i] == '-') {
    negative = true;
    ++i;
    while (i < s.size() && IsSpace(s[i])) ++i;
  }
  const std::size_t start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  // Fails when there are no digits at all or only a lone ".".
  if (i == start || (i == start + 1 && s[start] == '.')) return std::nullopt;
  // An exponent needs at least one digit after its optional sign, so "[1e]" and "[1e+]" fail the
  // whole path.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j >= s.size() || !IsDigit(s[j])) return std::nullopt;
    while (j < s.size() && IsDigit(s[j])) ++j;
    i = j;
  }
  // "[1x]" is not a numeric literal, so the path fails.
  if (i < s.size() && IsIdentPart(static_cast<unsigned char>(s[i]))) return std::nullopt;
  double v = 0;
  std::string digits(s.substr(start, i - start));
  // ".5" is parsed as "0.5".
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  if (std::from_chars(digits.data(), digits.data() + digits.size(), v).ec != std::errc()) {
    return std::nullopt;
  }
  return JsNumberText(negative ? -v : v);
}

std::optional<std::string> ReadStringKey(std::string_view s, std::size_t& i) {
  const char quote = s[i];
  std::size_t j = i + 1;
  // The literal ends at the first quote that is not escaped.
  while (j < s.size() && s[j] != quote) j += s[j] == '\\' ? 2 : 1;
  // An unterminated literal fails the path.
  if (j >= s.size()) return std::nullopt;
  auto key = DecodeQuotedLiteral(s.substr(i + 1, j - i - 1), quote);
  i = j + 1;
  return key;
}

// Counts the string's length the way a script would: a code point above U+FFFF takes two UTF-16
// units, so "a" followed by one emoji gives 3.
std::size_t Utf16Length(std::string_view s) {
  std::size_t units = 0;
  const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(b, i, n, c);
    units += c > 0xFFFF ? 2 : 1;
  }
  return units;
}

// One step of member access on a value.
PathValue Member(const Json& holder, const std::string& key) {
  PathValue r;
  // The kind stays kError here, and Evaluate stops on it.
  if (holder.is_null() || holder.is_discarded()) return r;  // member of null/undefined
  r.kind = PathValue::Kind::kUndefined;
  if (holder.is_object()) {
    const auto& obj = holder.get_ref<const Json::object_t&>();
    if (auto it = obj.find(key); it != obj.end()) {
      // A discarded member or element leaves the result kUndefined.
      if (!it->second.is_discarded()) {
        r.kind = PathValue::Kind::kValue;
        r.value = &it->second;
      }
      return r;
    }
  } else if (holder.is_array()) {
    const auto& arr = holder.get_ref<const Json::array_t&>();
    if (key == "length") {
      r.kind = PathValue::Kind::kValue;
      r.owned = static_cast<double>(arr.size());
      return r;
    }
    // Any other key falls through to the inherited-name check, so "arr.foo" is undefined and
    // "arr.toString" is a function.
    if (auto idx = ArrayIndex(key)) {
      if (*idx < arr.size() && !arr[*idx].is_discarded()) {
        r.kind = PathValue::Kind::kValue;
        r.value = &arr[*idx];
      }
      return r;
    }
  } else if (holder.is_string() && key == "length") {
    r.kind = PathValue::Kind::kValue;
    r.owned = static_cast<double>(Utf16Length(holder.get_ref<const std::string&>()));
    return r;
  }
  // An own member with an inherited name is found first and returns earlier, so only missing
  // members read as functions.
  if (IsInherited(key)) r.kind = PathValue::Kind::kFunction;
  return r;
}

}  // namespace

// ".list[ 2 ].title" gives {"list","2","title"}. "a.b" fails because a tail must start with "." or
// "[".
std::optional<std::vector<std::string>> ParseAccessors(std::string_view s) {
  std::vector<std::string> keys;
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < s.size() && IsSpace(s[i])) ++i;
  };
  skip_space();
  while (i < s.size()) {
    if (s[i] == '.') {
      ++i;
      skip_space();
      // A dot must be followed by an identifier, so ".0" fails.
      if (i >= s.size() || !IsIdentStart(static_cast<unsigned char>(s[i]))) return std::nullopt;
      const std::size_t start = i;
      while (i < s.size() && IsIdentPart(static_cast<unsigned char>(s[i]))) ++i;
      keys.emplace_back(s.substr(start, i - start));
    } else if (s[i] == '[') {
      ++i;
      skip_space();
      if (i >= s.size()) return std::nullopt;
      std::optional<std::string> key;
      if (s[i] == '\'' || s[i] == '"') {
        key = ReadStringKey(s, i);
      } else if (IsDigit(s[i]) || s[i] == '-' || s[i] == '.') {
        key = ReadNumberKey(s, i);
      }
      if (!key) return std::nullopt;
      skip_space();
      if (i >= s.size() || s[i] != ']') return std::nullopt;
      ++i;
      keys.push_back(std::move(*key));
    } else {
      return std::nullopt;
    }
    skip_space();
  }
  return keys;
}

std::optional<std::size_t> ArrayIndex(std::string_view key) {
  // "007" and "-1" are not indexes. With at most ten digits the value fits easily in 64 bits
  // before the range check.
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : key) {
    if (!IsDigit(c)) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The largest index accepted is 4294967294.
  if (v >= 0xFFFFFFFFu) return std::nullopt;  // not an array index in a script engine
  return static_cast<std::size_t>(v);
}

// A key read on undefined is an error, and a key read on a function is undefined. On {}, the keys
// {"x","y"} give an error, while {"toString","x"} give undefined.
PathValue Evaluate(const Json& root, const std::vector<std::string>& keys) {
  PathValue cur;
  if (root.is_discarded()) {
    cur.kind = PathValue::Kind::kUndefined;
  } else {
    cur.kind = PathValue::Kind::kValue;
    cur.value = &root;
  }
  for (const std::string& key : keys) {
    switch (cur.kind) {
      case PathValue::Kind::kError:
        return cur;
      case PathValue::Kind::kUndefined:
        cur.kind = PathValue::Kind::kError;
        return cur;
      case PathValue::Kind::kFunction:
        cur.kind = PathValue::Kind::kUndefined;
        continue;
      case PathValue::Kind::kValue: {
        PathValue next = Member(cur.get(), key);
        cur = std::move(next);
        break;
      }
    }
  }
  return cur;
}

// Follows only own members and in-range indexes for every key but the last; "length" and inherited
// names never lead anywhere here.
Json* FindHolder(Json& root, const std::vector<std::string>& keys) {
  Json* cur = &root;
  for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
    const std::string& key = keys[k];
    Json* next = nullptr;
    if (cur->is_object()) {
      auto& obj = cur->get_ref<Json::object_t&>();
      if (auto it = obj.find(key); it != obj.end()) next = &it->second;
    } else if (cur->is_array()) {
      auto& arr = cur->get_ref<Json::array_t&>();
      if (auto idx = ArrayIndex(key); idx && *idx < arr.size()) next = &arr[*idx];
    }
    if (!next) return nullptr;
    cur = next;
  }
  return cur->is_object() || cur->is_array() ? cur : nullptr;
}

bool Assign(Json& holder, const std::string& key, Json value) {
  if (holder.is_object()) {
    // operator[] inserts a missing member or replaces an existing one.
    holder[key] = std::move(value);
    return true;
  }
  if (!holder.is_array()) return false;
  const auto idx = ArrayIndex(key);
  auto& arr = holder.get_ref<Json::array_t&>();
  // A three-element array takes key "5": it is resized to six elements, and elements 3 and 4
  // become discarded holes. Key "70000" on an empty array exceeds the growth limit and writes
  // nothing.
  if (!idx || *idx > arr.size() + kMaxArrayGrowth) return false;
  if (*idx >= arr.size()) arr.resize(*idx + 1, Json(Json::value_t::discarded));
  arr[*idx] = std::move(value);
  return true;
}

void Delete(Json& holder, const std::string& key) {
  if (holder.is_object()) {
    holder.erase(key);
  } else if (holder.is_array()) {
    auto& arr = holder.get_ref<Json::array_t&>();
    if (auto idx = ArrayIndex(key); idx && *idx < arr.size()) {
      // The element is replaced rather than erased, so later indexes keep their positions and the
      // length is unchanged.
      arr[*idx] = Json(Json::value_t::discarded);
    }
  }
}

}  // namespace qinghe::json_detail
