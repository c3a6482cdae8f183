#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/json_path.h"
#include "data/json_value.h"

namespace qinghe::json_detail {

// True when every byte of `text` belongs to a valid UTF-8 sequence.
bool IsValidUtf8(std::string_view text);

// A JSON text parsed by simdjson into its compact, read-only tape. Reading a path walks the tape
// and builds tree values only for what the path yields, so an answer parsed to read a few members
// never pays for a whole tree. The results are those of Evaluate on the tree the text would give.
class JsonTape {
 public:
  // How much of a container at the end of a path a read builds.
  enum class Depth {
    kFull,     // the whole value
    kShallow,  // its kind and size only: an array of as many nulls, an object holding no more
               // than its own "length" member (enough for a type, a count or a null test)
  };

  // The tape of `text`, or nullptr when simdjson refuses it or it nests deeper than
  // `max_depth`; the tree parser then decides (it also mends lone surrogate escapes).
  static std::unique_ptr<JsonTape> Parse(std::string_view text, int max_depth);

  JsonTape(const JsonTape&) = delete;
  JsonTape& operator=(const JsonTape&) = delete;
  ~JsonTape();

  // True when the whole text is the JSON literal null.
  bool IsNull() const;
  // Reads `keys` one after the other from the root, as Evaluate does on the tree.
  PathValue Evaluate(const std::vector<std::string>& keys, Depth depth) const;
  // The whole value as an editable tree.
  Json ToTree() const;

 private:
  struct Impl;
  explicit JsonTape(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qinghe::json_detail
