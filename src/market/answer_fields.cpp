/*
 * Reads route fields out of JSON answers. A path may step into JSON text held in a string value
 * with ">", and may end in "|after:…" and "|before:…" steps that trim the value read.
 * ReadRouteField tries its paths in order under an optional base and returns the first one that
 * gives non-empty text. JsonOfPage strips a JSONP wrapper before parsing.
 */
#include "market/answer_fields.h"

#include "base/text_helpers.h"

namespace qinghe {
namespace {

// Nested documents (">") a path may step into; a route file cannot make a read go deeper.
constexpr int kMaxNested = 4;

std::string ReadPlain(const JsonDocument& doc, std::string_view path) {
  if (doc.GetType(path) == JsonValueType::kNumber) return doc.GetText(path, /*as_json=*/true);
  return doc.GetText(path);
}

std::string ReadNested(const JsonDocument& doc, std::string_view path, int depth) {
  const size_t step = path.find('>');
  // For "data>items[0].id", the text at "data" is parsed as a document of its own and
  // "items[0].id" is read from it; a failed parse gives empty text.
  if (step == std::string_view::npos) return ReadPlain(doc, path);
  if (depth >= kMaxNested) return {};
  JsonDocument inner;
  if (!inner.Parse(doc.GetText(path.substr(0, step)))) return {};
  return ReadNested(inner, path.substr(step + 1), depth + 1);
}

}  // namespace

std::string ReadRoutePath(const JsonDocument& doc, std::string_view path) {
  const size_t bar = path.find('|');
  std::string value = ReadNested(doc, path.substr(0, bar), 0);
  // With no "|" the whole path was read above and there are no trim steps.
  std::string_view rest = bar == std::string_view::npos ? std::string_view() : path.substr(bar + 1);
  // Steps run left to right and stop once the value is empty. An unknown step is ignored, and a
  // "before:" marker that is absent leaves the value whole: "12.5元" with "|before:元" gives "12.5".
  while (!rest.empty() && !value.empty()) {
    const size_t next = rest.find('|');
    const std::string_view step = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    if (step.starts_with("after:")) {
      value = TextAfter(value, step.substr(6));
    } else if (step.starts_with("before:")) {
      const size_t at = value.find(step.substr(7));
      if (at != std::string::npos) value.resize(at);
    }
  }
  return value;
}

std::string ReadRouteField(const JsonDocument& doc, const std::vector<std::string>& paths,
                           std::string_view base) {
  for (const std::string& path : paths) {
    std::string full(base);
    // An index path joins without a dot, so base "data" and path "[0].name" give "data[0].name".
    if (!full.empty() && !path.empty() && path.front() != '[') full += '.';
    full += path;
    std::string value = ReadRoutePath(doc, full);
    if (!value.empty()) return value;
  }
  return {};
}

std::string_view JsonOfPage(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // Text that starts with "{" or "[" is returned whole, leading whitespace included.
  if (text[first] == '{' || text[first] == '[') return text;
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return text;
  // "cb({…});" gives "{…}": the text between the first "(" and the last ")".
  return text.substr(open + 1, close - open - 1);
}

}  // namespace qinghe
