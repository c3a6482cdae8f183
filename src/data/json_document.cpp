#include "data/json_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/encoding.h"
#include "data/json_path.h"
#include "data/json_tape.h"
#include "data/json_value.h"

namespace qinghe {

namespace json_detail {
namespace {

using Keys = std::vector<std::string>;

// How a path is joined to the root (see the class comment).
std::optional<Keys> KeysAfterRoot(std::string_view path) {  // leading "[" follows the root
  if (!path.empty() && path.front() == '[') return ParseAccessors(path);
  return ParseAccessors(std::string(".").append(path));
}
std::optional<Keys> KeysAfterRootOrRoot(std::string_view path) {  // empty path: the root
  if (path.empty()) return Keys{};
  return KeysAfterRoot(path);
}
std::optional<Keys> KeysAsMember(std::string_view path) {  // always after a "."
  return ParseAccessors(std::string(".").append(path));
}
std::optional<Keys> KeysAsMemberOrRoot(std::string_view path) {
  if (path.empty()) return Keys{};
  return KeysAsMember(path);
}

using Depth = JsonTape::Depth;

PathValue Read(const Engine* engine, const std::optional<Keys>& keys, Depth depth = Depth::kFull) {
  if (!engine || !keys) return PathValue{};
  if (engine->tape) return engine->tape->Evaluate(*keys, depth);
  return Evaluate(engine->root, *keys);
}

std::string StringifyOrEmpty(const PathValue& v) {
  if (v.kind != PathValue::Kind::kValue) return {};
  return Stringify(v.get()).value_or(std::string());
}

// The text a script engine gives for a value read without conversion to JSON.
std::string PlainText(const PathValue& v) {
  if (v.kind != PathValue::Kind::kValue) return {};
  const Json& j = v.get();
  if (j.is_string()) return j.get<std::string>();
  if (j.is_number()) return JsNumberText(j.get<double>());
  if (j.is_boolean()) return j.get<bool>() ? "true" : "false";
  if (j.is_null()) return {};
  return StringifyOrEmpty(v);
}

// A value text given to AppendItem, SetItem or SetRoot: JSON when raw, otherwise the body of a
// single-quoted script string. nullopt when it does not make a value.
std::optional<Json> ItemValue(std::string_view value, bool raw) {
  if (raw) return ParseJsonText(value, JsonDocument::kMaxDepth);
  auto text = DecodeQuotedLiteral(value, '\'');
  if (!text) return std::nullopt;
  return Json(std::move(*text));
}

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f\v") == s.npos;
}

// Writes `value` at the path `keys` of `root`; nothing happens when the path does not lead to a
// writable place.
void WriteAt(Json& root, const std::optional<Keys>& keys, Json value) {
  if (!keys || keys->empty()) return;
  if (Json* holder = FindHolder(root, *keys)) Assign(*holder, keys->back(), std::move(value));
}

// A string read as a number the way a script host converts a text result: the whole text
// (spaces around it aside) must be a decimal number.
double TextToNumber(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  const auto last = s.find_last_not_of(' ');
  const char* begin = s.data() + first;
  const char* end = s.data() + last + 1;
  if (*begin == '+') ++begin;
  double v = 0;
  const auto res = std::from_chars(begin, end, v);
  return res.ec == std::errc() && res.ptr == end ? v : 0;
}

double ToNumber(const PathValue& v) {
  if (v.kind != PathValue::Kind::kValue) return 0;
  const Json& j = v.get();
  if (j.is_number()) return j.get<double>();
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  if (j.is_string()) return TextToNumber(j.get_ref<const std::string&>());
  return 0;
}

}  // namespace
}  // namespace json_detail

using json_detail::Json;
using json_detail::PathValue;

JsonDocument::JsonDocument() : engine_(std::make_shared<json_detail::Engine>()) {}
JsonDocument::JsonDocument(const JsonDocument&) = default;
JsonDocument& JsonDocument::operator=(const JsonDocument&) = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

bool JsonDocument::Parse(std::string_view text) {
  if (!engine_) return false;
  if (!json_detail::IsValidUtf8(text)) {
    const std::string mended = ValidUtf8(text);
    return Parse(mended);
  }
  // A fresh holder: copies made before keep the old root, nothing of it carries over.
  engine_ = std::make_shared<json_detail::Engine>();
  // The fast reader takes every well-formed text; what it refuses, the tree parser decides.
  if (auto tape = json_detail::JsonTape::Parse(text, kMaxDepth)) {
    if (tape->IsNull()) {
      engine_->root = nullptr;
      return false;
    }
    engine_->tape = std::move(tape);
    return true;
  }
  auto value = json_detail::ParseJsonText(text, kMaxDepth);
  if (!value) {
    engine_->root = nullptr;
    return false;
  }
  engine_->root = std::move(*value);
  return !engine_->root.is_null() && !engine_->root.is_discarded();
}

std::string JsonDocument::ToJson() const {
  if (!engine_) return {};
  auto text = engine_->tape ? json_detail::Stringify(engine_->tape->ToTree())
                            : json_detail::Stringify(engine_->root);
  if (!text) return {};
  // Backslashes stored by SetValue are held as U+2400; they go out as plain backslashes.
  static constexpr std::string_view kMarker = "\xE2\x90\x80";
  std::string out;
  out.reserve(text->size());
  std::size_t from = 0;
  for (std::size_t at; (at = text->find(kMarker, from)) != std::string::npos;
       from = at + kMarker.size()) {
    out.append(*text, from, at - from);
    out += '\\';
  }
  out.append(*text, from);
  return out;
}

void JsonDocument::SetValue(std::string_view path, std::string_view value, bool raw) {
  if (!engine_) return;
  const auto keys = json_detail::KeysAfterRoot(path);
  if (raw) {
    auto v = json_detail::ParseJsonText(value.empty() ? "{}" : value, kMaxDepth);
    if (v) json_detail::WriteAt(json_detail::EditableRoot(*engine_), keys, std::move(*v));
    return;
  }
  std::string stored;
  stored.reserve(value.size());
  for (char c : value) {
    if (c == '\\') {
      stored += "\xE2\x90\x80";
    } else {
      stored += c;
    }
  }
  json_detail::WriteAt(json_detail::EditableRoot(*engine_), keys, Json(std::move(stored)));
}

void JsonDocument::SetMemberCode(std::string_view name, std::string_view code) {
  if (!engine_) return;
  auto v = json_detail::ParseJsonText(code, kMaxDepth);
  if (v) {
    json_detail::WriteAt(json_detail::EditableRoot(*engine_), json_detail::KeysAsMember(name),
                         std::move(*v));
  }
}

void JsonDocument::SetMemberNumber(std::string_view name, double number) {
  if (!engine_ || !std::isfinite(number)) return;
  // The number travels as its "%.13g" text, so it keeps 13 significant digits.
  const std::string text = json_detail::Number13g(number);
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  json_detail::WriteAt(json_detail::EditableRoot(*engine_), json_detail::KeysAsMember(name),
                       Json(v));
}

double JsonDocument::GetNumber(std::string_view name) const {
  return json_detail::ToNumber(json_detail::Read(engine_.get(), json_detail::KeysAsMember(name)));
}

std::string JsonDocument::GetMemberJson(std::string_view name) const {
  return json_detail::StringifyOrEmpty(
      json_detail::Read(engine_.get(), json_detail::KeysAsMember(name)));
}

std::string JsonDocument::GetText(std::string_view path, bool as_json) const {
  if (!engine_ || path.empty()) return {};
  const PathValue v = json_detail::Read(engine_.get(), json_detail::KeysAfterRoot(path));
  if (as_json) return json_detail::StringifyOrEmpty(v);
  // A number reads by "%.13g" when the type check finds it; that check joins every path with a
  // ".", so through a path starting with "[" it finds nothing and the number keeps the script's
  // own text. For any other path both reads name the same value, read once here.
  if (path.front() != '[' && v.kind == PathValue::Kind::kValue && v.get().is_number()) {
    return json_detail::Number13g(v.get().get<double>());
  }
  return json_detail::PlainText(v);
}

JsonDocument JsonDocument::GetObject(std::string_view path) const {
  JsonDocument doc;
  doc.Parse(GetText(path, true));
  return doc;
}

int JsonDocument::GetCount(std::string_view path) const {
  const PathValue v = json_detail::Read(engine_.get(), json_detail::KeysAfterRootOrRoot(path),
                                        json_detail::Depth::kShallow);
  if (v.kind != PathValue::Kind::kValue) return 0;
  const Json& j = v.get();
  double count = 0;
  if (j.is_array()) {
    count = static_cast<double>(j.size());
  } else if (j.is_object()) {
    // An object counts by its own "length" member, as get__count reads c.length.
    count = json_detail::ToNumber(json_detail::Evaluate(j, {"length"}));
  }
  if (!(std::abs(count) < static_cast<double>(std::numeric_limits<int>::max()))) return 0;
  return static_cast<int>(count);
}

int JsonDocument::GetCountPresent(std::string_view path) const {
  const int count = GetCount(path);
  if (count <= 0) return 0;
  switch (GetType(path)) {
    case JsonValueType::kArray:
      return count;
    case JsonValueType::kObject:
      return std::min(count, static_cast<int>(GetKeys(path).size()));
    default:
      return 0;
  }
}

void JsonDocument::AppendItem(std::string_view value, std::string_view path, bool raw) {
  if (!engine_) return;
  const auto keys = json_detail::KeysAsMemberOrRoot(path);
  if (!keys) return;
  std::optional<Json> item;
  if (!(raw && json_detail::IsBlank(value))) {  // a blank raw value appends nothing
    item = json_detail::ItemValue(value, raw);
    if (!item) return;
  }
  Json& root = json_detail::EditableRoot(*engine_);
  Json* target = &root;
  if (!keys->empty()) {
    Json* holder = json_detail::FindHolder(root, *keys);
    if (!holder) return;
    PathValue current = json_detail::Evaluate(*holder, {keys->back()});
    if (current.kind != PathValue::Kind::kValue || !current.value || !current.value->is_array()) {
      if (!json_detail::Assign(*holder, keys->back(), Json::array())) return;
      current = json_detail::Evaluate(*holder, {keys->back()});
    }
    target = const_cast<Json*>(current.value);
  } else if (!target->is_array()) {
    *target = Json::array();
  }
  if (item) target->push_back(std::move(*item));
}

JsonDocument JsonDocument::GetItemObject(int index, std::string_view path) const {
  JsonDocument doc;
  doc.Parse(GetItemText(index, path, true));
  return doc;
}

std::string JsonDocument::GetItemText(int index, std::string_view path, bool as_json) const {
  auto keys = json_detail::KeysAsMemberOrRoot(path);
  if (keys) keys->push_back(std::to_string(index));
  const PathValue v = json_detail::Read(engine_.get(), keys);
  return as_json ? json_detail::StringifyOrEmpty(v) : json_detail::PlainText(v);
}

void JsonDocument::SetItem(int index, std::string_view value, bool raw) {
  if (!engine_ || (raw && json_detail::IsBlank(value))) return;
  auto item = json_detail::ItemValue(value, raw);
  if (!item) return;
  json_detail::WriteAt(json_detail::EditableRoot(*engine_),
                       json_detail::Keys{std::to_string(index)}, std::move(*item));
}

void JsonDocument::RemoveItem(int index) {
  if (!engine_) return;
  Json& root = json_detail::EditableRoot(*engine_);
  if (!root.is_array()) return;
  auto& arr = root.get_ref<Json::array_t&>();
  const auto size = static_cast<long long>(arr.size());
  long long start = index;
  if (start < 0)
    start = std::max(0LL, size + start);  // splice counts a negative start from the end
  if (start < size) arr.erase(arr.begin() + start);
}

void JsonDocument::RemoveElement(std::string_view path) {
  // "name[index]": the array member `name` is taken out as JSON, loses the element and is put
  // back.
  const std::size_t open = path.find('[');
  const std::string_view name = open == path.npos ? std::string_view() : path.substr(0, open);
  std::string_view index_text;
  if (open != path.npos) {
    const std::size_t close = path.find(']', open + 1);
    if (close != path.npos) index_text = path.substr(open + 1, close - open - 1);
  }
  int index = 0;
  std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
  JsonDocument temporary;
  temporary.Parse(GetText(name, true));
  temporary.RemoveItem(index);
  SetMemberCode(name, temporary.ToJson());
}

void JsonDocument::Remove(std::string_view path) {
  if (!engine_) return;
  const auto keys = json_detail::KeysAfterRoot(path);
  if (!keys || keys->empty()) return;
  if (Json* holder = json_detail::FindHolder(json_detail::EditableRoot(*engine_), *keys)) {
    json_detail::Delete(*holder, keys->back());
  }
}

void JsonDocument::Reset(JsonValueType type) {
  if (!engine_) return;
  const bool object = type == JsonValueType::kNull || type == JsonValueType::kObject;
  if (!object && type != JsonValueType::kArray) return;
  engine_->tape.reset();
  engine_->root = object ? Json::object() : Json::array();
}

void JsonDocument::SetRoot(std::string_view value, bool raw) {
  if (!engine_ || (raw && json_detail::IsBlank(value))) return;
  if (auto item = json_detail::ItemValue(value, raw)) {
    engine_->tape.reset();
    engine_->root = std::move(*item);
  }
}

bool JsonDocument::HasMember(std::string_view name) const {
  const PathValue v = json_detail::Read(engine_.get(), json_detail::KeysAsMember(name),
                                        json_detail::Depth::kShallow);
  return v.kind == PathValue::Kind::kFunction ||
         (v.kind == PathValue::Kind::kValue && !v.IsNullish());
}

std::vector<std::string> JsonDocument::GetKeys(std::string_view path) const {
  const PathValue v = json_detail::Read(engine_.get(), json_detail::KeysAfterRootOrRoot(path));
  std::vector<std::string> keys;
  if (v.kind != PathValue::Kind::kValue) return keys;
  const Json& j = v.get();
  // The names are gathered as one text, each followed by CR LF, and split again, so a name that
  // itself holds CR LF comes back in pieces, as the enumeration script gives it.
  std::string joined;
  if (j.is_object()) {
    for (const auto& [k, e] : j.get_ref<const Json::object_t&>()) joined.append(k).append("\r\n");
  } else if (j.is_array()) {
    const auto& arr = j.get_ref<const Json::array_t&>();
    for (std::size_t i = 0; i < arr.size(); ++i) {
      if (!arr[i].is_discarded()) joined.append(std::to_string(i)).append("\r\n");
    }
  }
  std::size_t from = 0;
  for (std::size_t at; (at = joined.find("\r\n", from)) != std::string::npos; from = at + 2) {
    keys.emplace_back(joined, from, at - from);
  }
  return keys;
}

JsonValueType JsonDocument::GetType(std::string_view path) const {
  const PathValue v = json_detail::Read(engine_.get(), json_detail::KeysAsMemberOrRoot(path),
                                        json_detail::Depth::kShallow);
  switch (v.kind) {
    case PathValue::Kind::kError:
    case PathValue::Kind::kFunction:
      return JsonValueType::kOther;
    case PathValue::Kind::kUndefined:
      return JsonValueType::kNull;
    case PathValue::Kind::kValue:
      break;
  }
  const Json& j = v.get();
  if (j.is_null()) return JsonValueType::kNull;
  if (j.is_string()) return JsonValueType::kString;
  if (j.is_number()) return JsonValueType::kNumber;
  if (j.is_boolean()) return JsonValueType::kBoolean;
  if (j.is_array()) return JsonValueType::kArray;
  if (j.is_object()) return JsonValueType::kObject;
  return JsonValueType::kOther;
}

void JsonDocument::Clear() {
  if (!engine_) return;
  engine_->tape.reset();
  engine_->root = Json::object();
}

std::shared_ptr<json_detail::Engine> JsonDocument::GetEngine() const {
  return engine_;
}

}  // namespace qinghe
