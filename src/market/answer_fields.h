#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/json_document.h"

namespace qinghe {

// The first non-empty value of `paths` (a route field, see Route) read from `doc`, each path
// taken below `base` when it is given. A number reads as its JSON text, so a long id keeps all
// its digits.
std::string ReadRouteField(const JsonDocument& doc, const std::vector<std::string>& paths,
                           std::string_view base = {});

// One path of a route field read from `doc` (see Route for the ">" and "|" forms).
std::string ReadRoutePath(const JsonDocument& doc, std::string_view path);

// The JSON text of a page answer: the whole text, or the argument of a JSONP callback.
std::string_view JsonOfPage(std::string_view text);

}  // namespace qinghe
