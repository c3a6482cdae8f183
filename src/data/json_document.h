#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

// Type code of a value read from a JsonDocument.
enum class JsonValueType : int {
  kNull = 0,  // null or undefined, or the path names a missing member of an existing value
  kBoolean = 1,
  kNumber = 2,
  kObject = 4,
  kArray = 5,
  kString = 6,
  kOther = -1,  // a path that does not evaluate (missing earlier member, bad syntax), a function
};

namespace json_detail {
struct Engine;
}

// One JSON value read and written through JavaScript-style member paths such as
// "data.apiStack[0].value", "listItem[3].title" or "[0]['key']".
//
// The text is parsed by a real JSON parser; a path is read by a small evaluator that understands
// member names, `[index]` and `['key']`/`["key"]` and nothing else, so nothing from an answer is
// ever executed. Every text is UTF-8. Numbers are held as doubles, as in JavaScript.
//
// A copy shares the root of the document it was copied from: both read and write the same value
// until one of them runs Parse, which gives that document a fresh root of its own. Separate
// documents never share anything. A document is used by one thread at a time.
//
// No operation throws or reports an error: a path that does not evaluate reads as an empty text,
// 0, false or kOther, and a write through it does nothing.
//
// How a path is joined to the root (the root itself is written "da" below):
//  - GetText, GetObject, GetCount, GetKeys, SetValue, Remove: a path starting with "[" follows the
//    root directly ("[0].a" reads da[0].a), any other path follows a "." ("a.b" reads da.a.b).
//    GetCount and GetKeys take an empty path as the root; the others read nothing for it.
//  - GetType, AppendItem, GetItemObject, GetItemText: the empty path is the root, any other path
//    follows a "." (so "[0]" does not evaluate here).
//  - SetMemberCode, SetMemberNumber, GetNumber, GetMemberJson, HasMember: the name always follows
//    a ".".
class JsonDocument {
 public:
  // A document whose root is an empty object.
  JsonDocument();
  JsonDocument(const JsonDocument&);
  JsonDocument& operator=(const JsonDocument&);
  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  ~JsonDocument();

  // Replaces the root with the JSON value of `text`, on a fresh root no copy shares. Returns
  // false, leaving a root that reads as empty/null, for an empty or blank text, invalid JSON (a
  // jsonp text still wrapped in its call included), nesting deeper than kMaxDepth, or the JSON
  // literal null. A byte that is not valid UTF-8 reads as U+FFFD, and so does an escaped
  // surrogate half without its partner (a title cut inside an emoji): one bad character in a
  // title does not fail the whole text. A text that is itself a JSON string gives a string root.
  bool Parse(std::string_view text);

  // The root as compact JSON (written as \u escapes: control characters, U+007F-U+009F, U+00AD,
  // U+0600-U+0604, U+070F, U+17B4/5, U+200C-U+200F, U+2028-U+202F, U+2060-U+206F, U+FEFF and
  // U+FFF0-U+FFFF as \u escapes with lower-case hex), with every U+2400 written as one backslash.
  // Empty when the root is undefined.
  std::string ToJson() const;

  // Sets the member at `path`. raw: `value` is JSON (an empty value counts as "{}"); otherwise it
  // is stored as a string in which every backslash is held as U+2400, which ToJson writes back
  // as a single backslash (so JSON escapes inside the value reach ToJson's output unchanged).
  void SetValue(std::string_view path, std::string_view value, bool raw);
  // Sets the member `name` to the JSON value of `code`; invalid JSON changes nothing.
  void SetMemberCode(std::string_view name, std::string_view code);
  void SetMemberNumber(std::string_view name, double number);
  // The member `name` as a number (a numeric string counts; anything else 0).
  double GetNumber(std::string_view name) const;
  // The member `name` as compact JSON; empty when it is missing.
  std::string GetMemberJson(std::string_view name) const;

  // The value at `path` as text: a number by "%.13g", a string unchanged, true/false, an object
  // or array as compact JSON; empty for null, missing members, the empty path and paths that do
  // not evaluate. With as_json the value is given as compact JSON (strings quoted).
  std::string GetText(std::string_view path, bool as_json = false) const;
  // A new, independent document holding a copy of the value at `path`.
  JsonDocument GetObject(std::string_view path) const;
  // Length of the array at `path`; for an object the number in its own "length" member; else 0.
  int GetCount(std::string_view path = {}) const;
  // GetCount, but never more than the elements really there: for an object, at most its number
  // of members. A loop over an answer's elements runs to this, so an object that claims a huge
  // "length" cannot keep it going over elements that do not exist.
  int GetCountPresent(std::string_view path = {}) const;

  // Makes the value at `path` an array when it is not one, then appends `value`: raw, the JSON
  // value of the text; otherwise the text read as the body of a single-quoted JavaScript string
  // literal (its escapes decoded; an unescaped "'" makes the append do nothing).
  void AppendItem(std::string_view value, std::string_view path = {}, bool raw = false);
  JsonDocument GetItemObject(int index, std::string_view path = {}) const;
  std::string GetItemText(int index, std::string_view path = {}, bool as_json = false) const;
  // Sets element `index` of the root (an array, or an object's member named by the index).
  // `value` as in AppendItem.
  void SetItem(int index, std::string_view value, bool raw);
  // Removes element `index` of the root array (a negative index counts from the end).
  void RemoveItem(int index);
  // "name[index]": removes that element from the array member `name`.
  void RemoveElement(std::string_view path);
  // Deletes the member at `path` (an array element becomes a hole that reads as undefined).
  void Remove(std::string_view path);
  // kNull and kObject: the root becomes {}; kArray: []; other codes do nothing.
  void Reset(JsonValueType type);
  // The root becomes `value` (as in AppendItem).
  void SetRoot(std::string_view value, bool raw);
  // True when the member `name` exists and is not null.
  bool HasMember(std::string_view name) const;
  // The enumerable member names of the value at `path` (array indexes for an array), in order.
  std::vector<std::string> GetKeys(std::string_view path = {}) const;
  JsonValueType GetType(std::string_view path = {}) const;
  // The root becomes {} (shared with copies).
  void Clear();

  // Another reference to the shared root holder; documents that return the same holder share
  // their data.
  std::shared_ptr<json_detail::Engine> GetEngine() const;

  // Deepest nesting of arrays and objects Parse accepts. Deeper input fails cleanly instead of
  // exhausting the stack later.
  static constexpr int kMaxDepth = 512;

 private:
  std::shared_ptr<json_detail::Engine> engine_;
};

}  // namespace qinghe
