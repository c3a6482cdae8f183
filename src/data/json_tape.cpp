#include "data/json_tape.h"

#include <simdjson.h>

#include <map>
#include <mutex>

namespace qinghe::json_detail {

bool IsValidUtf8(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

Json Build(element e, JsonTape::Depth depth);

Json BuildObject(simdjson::dom::object obj, JsonTape::Depth depth) {
  Json out(Json::value_t::object);
  auto& members = out.get_ref<Json::object_t&>();
  if (depth == JsonTape::Depth::kShallow) {
    // Only "length" matters to a shallow reader (an object counts by its own length member).
    for (const auto& field : obj) {
      if (field.key == "length") {
        if (members.empty()) {
          members.emplace_back("length", Build(field.value, JsonTape::Depth::kFull));
        } else {
          members.front().second = Build(field.value, JsonTape::Depth::kFull);
        }
      }
    }
    return out;
  }
  members.reserve(obj.size());
  for (const auto& field : obj) {
    members.emplace_back(std::string(field.key), Build(field.value, depth));
  }
  MergeRepeatedKeys(members);
  return out;
}

// The tree value of `e`. Numbers become doubles, as every number of the tree is one.
Json Build(element e, JsonTape::Depth depth) {
  switch (e.type()) {
    case element_type::NULL_VALUE:
      return Json(nullptr);
    case element_type::BOOL:
      return Json(e.get_bool().value_unsafe());
    case element_type::INT64:
      return Json(static_cast<double>(e.get_int64().value_unsafe()));
    case element_type::UINT64:
      return Json(static_cast<double>(e.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
      return Json(e.get_double().value_unsafe());
    case element_type::STRING:
      return Json(std::string(e.get_string().value_unsafe()));
    case element_type::ARRAY: {
      const simdjson::dom::array arr = e.get_array().value_unsafe();
      Json out(Json::value_t::array);
      auto& items = out.get_ref<Json::array_t&>();
      if (depth == JsonTape::Depth::kShallow) {
        items.resize(arr.size());
        return out;
      }
      items.reserve(arr.size());
      for (element item : arr) items.push_back(Build(item, depth));
      return out;
    }
    case element_type::OBJECT:
      return BuildObject(e.get_object().value_unsafe(), depth);
  }
  return Json(nullptr);
}

// The own member `key` of `obj`; a repeated name gives its last value.
bool FindMember(simdjson::dom::object obj, std::string_view key, element& found) {
  bool any = false;
  for (const auto& field : obj) {
    if (field.key == key) {
      found = field.value;
      any = true;
    }
  }
  return any;
}

// Evaluate on a value built for the occasion; what it yields must outlive that value.
PathValue EvaluateOnTree(const Json& holder, const std::vector<std::string>& keys,
                         std::size_t from) {
  const std::vector<std::string> rest(keys.begin() + static_cast<std::ptrdiff_t>(from), keys.end());
  PathValue v = json_detail::Evaluate(holder, rest);
  if (v.value) {
    v.owned = *v.value;
    v.value = nullptr;
  }
  return v;
}

}  // namespace

struct JsonTape::Impl {
  simdjson::dom::document document;
  element root;

  // simdjson finds an array element by stepping over the ones before it, so reading every row
  // of a long list that way would take time quadratic in its length. The elements of a long
  // array read by index are listed once, keyed by the path that leads to the array (the tape
  // never changes, so a path always leads to the same array).
  static constexpr std::size_t kDirectScanLimit = 64;
  std::mutex index_mutex;
  std::map<std::string, std::vector<element>, std::less<>> element_lists;

  element ElementAt(simdjson::dom::array arr, std::size_t index,
                    const std::vector<std::string>& keys, std::size_t path_length) {
    if (arr.size() <= kDirectScanLimit) return arr.at(index).value_unsafe();
    // Each key with its length in front, so no two paths share a text.
    std::string path;
    for (std::size_t k = 0; k < path_length; ++k) {
      path += std::to_string(keys[k].size());
      path += ':';
      path += keys[k];
    }
    std::lock_guard lock(index_mutex);
    auto [it, fresh] = element_lists.try_emplace(std::move(path));
    if (fresh) {
      it->second.reserve(arr.size());
      for (element item : arr) it->second.push_back(item);
    }
    return it->second[index];
  }
};

JsonTape::JsonTape(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JsonTape::~JsonTape() = default;

std::unique_ptr<JsonTape> JsonTape::Parse(std::string_view text, int max_depth) {
  if (text.empty() || max_depth <= 0) return nullptr;
  auto impl = std::make_unique<Impl>();
  simdjson::dom::parser parser;
  if (parser.allocate(text.size(), static_cast<std::size_t>(max_depth)) != simdjson::SUCCESS) {
    return nullptr;
  }
  // The text is copied into a padded buffer; the tape keeps its own copy of every string.
  auto root = parser.parse_into_document(impl->document, text.data(), text.size(), true);
  if (root.error() != simdjson::SUCCESS) return nullptr;
  impl->root = root.value_unsafe();
  return std::unique_ptr<JsonTape>(new JsonTape(std::move(impl)));
}

bool JsonTape::IsNull() const {
  return impl_->root.is_null();
}

PathValue JsonTape::Evaluate(const std::vector<std::string>& keys, Depth depth) const {
  element cur = impl_->root;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i];
    const element_type type = cur.type();
    if (type == element_type::OBJECT) {
      element next;
      if (FindMember(cur.get_object().value_unsafe(), key, next)) {
        cur = next;
        continue;
      }
      // Not an own member: only inherited names remain, as on any object.
      return EvaluateOnTree(Json::object(), keys, i);
    }
    if (type == element_type::ARRAY) {
      const simdjson::dom::array arr = cur.get_array().value_unsafe();
      if (const auto idx = ArrayIndex(key); idx && *idx < arr.size()) {
        cur = impl_->ElementAt(arr, *idx, keys, i);
        continue;
      }
      if (key == "length") {
        return EvaluateOnTree(Json(static_cast<double>(arr.size())), keys, i + 1);
      }
      return EvaluateOnTree(Json::array(), keys, i);
    }
    // A string, number, boolean or null: small enough to build.
    return EvaluateOnTree(Build(cur, Depth::kFull), keys, i);
  }
  PathValue v;
  v.kind = PathValue::Kind::kValue;
  v.owned = Build(cur, depth);
  return v;
}

Json JsonTape::ToTree() const {
  return Build(impl_->root, Depth::kFull);
}

Json& EditableRoot(Engine& engine) {
  if (engine.tape) {
    engine.root = engine.tape->ToTree();
    engine.tape.reset();
  }
  return engine.root;
}

}  // namespace qinghe::json_detail
