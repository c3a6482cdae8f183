#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/json_value.h"

namespace qinghe::json_detail {

// The member accessors that follow the root in a path expression: ".name", "[12]", "['key']",
// "[\"key\"]", with white space allowed between them. Every accessor becomes its property key
// ("[12]" the key "12"). nullopt for anything else: unbalanced brackets, calls, operators,
// variables inside brackets. Nothing is ever evaluated.
std::optional<std::vector<std::string>> ParseAccessors(std::string_view tail);

// What a path expression yields. (Moving one moves a JSON value, which allocates nothing.)
struct PathValue {  // NOLINT(bugprone-exception-escape)
  enum class Kind {
    kError,      // the expression does not evaluate (syntax, or a member of null/undefined)
    kUndefined,  // a missing member
    kFunction,   // a built-in method every value inherits (toString, toJSONString, ...)
    kValue,
  };
  Kind kind = Kind::kError;
  const Json* value = nullptr;  // kValue: into the tree; nullptr when the value is `owned`
  Json owned;                   // a computed value such as an array's length

  // The value of a kValue result.
  const Json& get() const { return value ? *value : owned; }
  bool IsNullish() const {
    return kind == Kind::kUndefined || (kind == Kind::kValue && get().is_null());
  }
};

// Reads `keys` one after the other from `root`.
PathValue Evaluate(const Json& root, const std::vector<std::string>& keys);

// The value that holds the last key, for writing; nullptr when the path does not evaluate that
// far or the holder is neither an object nor an array (a write there changes nothing).
Json* FindHolder(Json& root, const std::vector<std::string>& keys);

// Index of an array element named by `key` ("0", "17"; no sign, no leading zeros), or nullopt.
std::optional<std::size_t> ArrayIndex(std::string_view key);

// holder[key] = value for an object or array holder; false when nothing was written.
bool Assign(Json& holder, const std::string& key, Json value);

// delete holder[key]: an object loses the member, an array element becomes undefined.
void Delete(Json& holder, const std::string& key);

}  // namespace qinghe::json_detail
