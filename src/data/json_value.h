#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe::json_detail {

// The value tree of a JsonDocument. Members keep their order of arrival, as a script engine
// enumerates them; every number is a double. A `discarded` value stands for JavaScript's
// undefined (a hole in an array, a member set to undefined, a root that never got a value).
using Json = nlohmann::ordered_json;

class JsonTape;

// Holder of one document root; copies of a document share it. A parsed text stays in its
// read-only `tape` until the first write turns it into the editable `root` (see EditableRoot).
struct Engine {
  Json root = Json::object();
  std::shared_ptr<const JsonTape> tape;
};

// The root of `engine` for writing: a parsed text still held as a tape becomes the tree first.
Json& EditableRoot(Engine& engine);

// A repeated member name keeps its first place and takes its last value, as an object literal
// does in a script engine.
void MergeRepeatedKeys(Json::object_t& obj);

// The value of a JSON text, or nullopt when it is not valid JSON or nests deeper than
// `max_depth`. A text of nothing but white space is undefined. A top-level string is its value.
std::optional<Json> ParseJsonText(std::string_view text, int max_depth);

// The value as compact JSON text: control characters and the invisible format and separator
// characters come out as \u escapes with lower-case hex; nullopt when the value is undefined.
std::optional<std::string> Stringify(const Json& value);

// A number as JavaScript's String(number) writes it ("19.9", "1e+21", "NaN").
std::string JsNumberText(double v);

// A number as printf's "%.13g" writes it.
std::string Number13g(double v);

// The body of a single-quoted JavaScript string literal, escapes decoded; nullopt when it holds
// an unescaped "'" or line break, or ends inside an escape.
std::optional<std::string> DecodeQuotedLiteral(std::string_view body, char quote);

}  // namespace qinghe::json_detail
