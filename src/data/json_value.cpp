#include "data/json_value.h"

#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "base/json_quote.h"

namespace qinghe::json_detail {

namespace {

// True when two members of `obj` share a name. Small objects compare pairwise; larger ones go
// through one flat open-addressing table of member positions (one allocation, no nodes).
bool HasRepeatedKeys(const Json::object_t& obj) {
  const std::size_t n = obj.size();
  const auto* members = obj.data();
  if (n <= 16) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (members[j].first == members[i].first) return true;
      }
    }
    return false;
  }
  std::size_t slots = 32;
  while (slots < 2 * n) slots <<= 1;
  std::vector<std::uint32_t> table(slots, 0);  // member position + 1; 0 = free
  const std::hash<std::string_view> hash;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& key = members[i].first;
    for (std::size_t h = hash(key) & (slots - 1);; h = (h + 1) & (slots - 1)) {
      if (table[h] == 0) {
        table[h] = static_cast<std::uint32_t>(i + 1);
        break;
      }
      if (members[table[h] - 1].first == key) return true;
    }
  }
  return false;
}

// Builds the tree from the parser's events. Unlike nlohmann's own DOM builder it refuses nesting
// beyond a limit (the parser itself is iterative, but everything that walks the tree afterwards
// recurses), stores every number as a double and lets a repeated member name keep its first
// place but take its last value, as an object literal does in a script engine.
class TreeBuilder {
 public:
  explicit TreeBuilder(int max_depth) : max_depth_(static_cast<std::size_t>(max_depth)) {}

  bool null() { return Put(Json(nullptr)); }
  bool boolean(bool b) { return Put(Json(b)); }
  bool number_integer(Json::number_integer_t v) { return Put(Json(static_cast<double>(v))); }
  bool number_unsigned(Json::number_unsigned_t v) { return Put(Json(static_cast<double>(v))); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return Put(Json(v)); }
  bool string(Json::string_t& s) { return Put(Json(std::move(s))); }
  bool binary(Json::binary_t&) { return false; }
  bool key(Json::string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool start_object(std::size_t) { return Open(Json(Json::value_t::object)); }
  bool end_object() {
    // The members gathered for this object move in at once, into exactly the room they need.
    const Frame frame = stack_.back();
    stack_.pop_back();
    frame.object->reserve(members_.size() - frame.members_begin);
    for (std::size_t i = frame.members_begin; i < members_.size(); ++i) {
      frame.object->emplace_back(std::move(members_[i].first), std::move(members_[i].second));
    }
    members_.resize(frame.members_begin);
    MergeRepeatedKeys(*frame.object);
    return true;
  }
  bool start_array(std::size_t) { return Open(Json(Json::value_t::array)); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  Json& root() { return root_; }

 private:
  // An open container. Its contents live on the heap, so these pointers stay valid when the
  // Json that owns them moves.
  struct Frame {
    Json::array_t* array = nullptr;
    Json::object_t* object = nullptr;
    std::size_t members_begin = 0;  // objects: first of its members in members_
  };

  bool Open(Json container) {
    if (stack_.size() >= max_depth_) return false;
    Json* placed = Place(std::move(container));
    Frame frame;
    if (placed->is_array()) {
      frame.array = &placed->get_ref<Json::array_t&>();
    } else {
      frame.object = &placed->get_ref<Json::object_t&>();
      frame.members_begin = members_.size();
    }
    stack_.push_back(frame);
    return true;
  }
  bool Put(Json v) {
    Place(std::move(v));
    return true;
  }
  Json* Place(Json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    if (Json::array_t* arr = stack_.back().array) {
      arr->push_back(std::move(v));
      return &arr->back();
    }
    // An object's members wait in members_ until it closes: the map's own storage holds its
    // names as const strings, so growing it would copy every member and its whole subtree.
    members_.emplace_back(std::move(key_), std::move(v));
    return &members_.back().second;
  }

  std::size_t max_depth_;
  Json root_;
  std::vector<Frame> stack_;
  std::vector<std::pair<std::string, Json>> members_;
  Json::string_t key_;
};

bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

bool AppendStringified(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::discarded:
      return false;
    case Json::value_t::null:
      out += "null";
      return true;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return true;
    case Json::value_t::number_float:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      const double d = v.get<double>();
      out += std::isfinite(d) ? JsNumberText(d) : "null";
      return true;
    }
    case Json::value_t::string:
      AppendJsonQuoted(out, v.get_ref<const std::string&>(), JsonQuoting::kVisible);
      return true;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& e : v) {
        if (!first) out += ',';
        first = false;
        if (!AppendStringified(out, e)) out += "null";
      }
      out += ']';
      return true;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) {
        if (e.is_discarded()) continue;  // undefined members are left out
        if (!first) out += ',';
        first = false;
        AppendJsonQuoted(out, k, JsonQuoting::kVisible);
        out += ':';
        AppendStringified(out, e);
      }
      out += '}';
      return true;
    }
    case Json::value_t::binary:
      return false;
  }
  return false;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate half
  char buf[4];
  std::int32_t len = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), len, 4, static_cast<UChar32>(c), error);
  if (!error) out.append(buf, static_cast<std::size_t>(len));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint32_t> ReadHex(std::string_view s, std::size_t at, std::size_t digits) {
  if (at + digits > s.size()) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const int d = HexValue(s[at + k]);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

bool IsSurrogateEscape(std::string_view s, std::size_t at, bool high) {
  // s[at] is the "\\" of a "\\uXXXX" escape.
  if (at + 6 > s.size() || s[at + 1] != 'u') return false;
  const int d0 = HexValue(s[at + 2]);
  const int d1 = HexValue(s[at + 3]);
  if (d0 != 0xD || d1 < 0) return false;
  if (HexValue(s[at + 4]) < 0 || HexValue(s[at + 5]) < 0) return false;
  return high ? (d1 >= 0x8 && d1 <= 0xB) : (d1 >= 0xC);
}

// The text with every escaped surrogate half that is not part of a pair ("\\ud83d" alone, as a
// title cut in the middle of an emoji leaves it) written as "\\ufffd". A script engine reads such
// strings; the JSON parser refuses the whole text. nullopt when there is none.
std::optional<std::string> ReplaceLoneSurrogateEscapes(std::string_view s) {
  std::string out;
  bool changed = false;
  bool in_string = false;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\') {
      if (IsSurrogateEscape(s, i, true) && IsSurrogateEscape(s, i + 6, false)) {
        i += 11;  // a proper pair
      } else if (IsSurrogateEscape(s, i, true) || IsSurrogateEscape(s, i, false)) {
        out.append(s.substr(copied, i - copied)).append("\\ufffd");
        copied = i + 6;
        changed = true;
        i += 5;
      } else {
        ++i;  // the escaped character
      }
    }
  }
  if (!changed) return std::nullopt;
  out.append(s.substr(copied));
  return out;
}

}  // namespace

void MergeRepeatedKeys(Json::object_t& obj) {
  if (obj.size() < 2 || !HasRepeatedKeys(obj)) return;
  Json::object_t merged;
  std::unordered_map<std::string, std::size_t> position;
  for (auto& [k, v] : obj) {
    const auto [it, fresh] = position.emplace(k, merged.size());
    if (fresh) {
      merged.emplace_back(k, std::move(v));
    } else {
      merged.begin()[static_cast<std::ptrdiff_t>(it->second)].second = std::move(v);
    }
  }
  obj = std::move(merged);
}

std::optional<Json> ParseJsonText(std::string_view text, int max_depth) {
  if (IsBlank(text)) return Json(Json::value_t::discarded);
  TreeBuilder builder(max_depth);
  if (Json::sax_parse(text.begin(), text.end(), &builder)) return std::move(builder.root());
  if (auto repaired = ReplaceLoneSurrogateEscapes(text)) {
    TreeBuilder retry(max_depth);
    if (Json::sax_parse(repaired->begin(), repaired->end(), &retry)) {
      return std::move(retry.root());
    }
  }
  return std::nullopt;
}

std::optional<std::string> Stringify(const Json& value) {
  std::string out;
  if (!AppendStringified(out, value)) return std::nullopt;
  return out;
}

std::string JsNumberText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) return "0";
  std::string out;
  if (v < 0) {
    out += '-';
    v = -v;
  }
  // Shortest round-trip digits, then JavaScript's rules for where the point and exponent go.
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

std::string Number13g(double v) {
  char buf[64];
  const int len = std::snprintf(buf, sizeof buf, "%.13g", v);
  return std::string(buf, static_cast<std::size_t>(len > 0 ? len : 0));
}

std::optional<std::string> DecodeQuotedLiteral(std::string_view body, char quote) {
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == quote || c == '\n' || c == '\r') return std::nullopt;
    if (body.compare(i, 3, "\xE2\x80\xA8") == 0 || body.compare(i, 3, "\xE2\x80\xA9") == 0) {
      return std::nullopt;  // U+2028/U+2029 end a line inside a script
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= body.size()) return std::nullopt;
    const char e = body[i + 1];
    i += 2;
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      case '0':
        out += '\0';
        break;
      case '\n':
        break;  // a line continuation adds nothing
      case '\r':
        if (i < body.size() && body[i] == '\n') ++i;
        break;
      case 'x': {
        const auto v = ReadHex(body, i, 2);
        if (!v) return std::nullopt;
        AppendUtf8(out, *v);
        i += 2;
        break;
      }
      case 'u': {
        auto v = ReadHex(body, i, 4);
        if (!v) return std::nullopt;
        i += 4;
        // A high surrogate followed by an escaped low one forms one character.
        if (*v >= 0xD800 && *v <= 0xDBFF && body.compare(i, 2, "\\u") == 0) {
          const auto low = ReadHex(body, i + 2, 4);
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            v = 0x10000 + ((*v - 0xD800) << 10) + (*low - 0xDC00);
            i += 6;
          }
        }
        AppendUtf8(out, *v);
        break;
      }
      default:
        out += e;  // any other escaped byte stands for itself
    }
  }
  return out;
}

}  // namespace qinghe::json_detail
