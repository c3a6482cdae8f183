#pragma once

#include <string>
#include <string_view>

namespace qinghe {

// `text` as a JSON string literal, quotes included. Ids and time texts from the marketplace's
// answers go into request data this way, so a quote or backslash in them stays part of the value
// instead of changing the request. Digits, letters and every other character pass unchanged;
// only '"', '\\' and control characters are escaped.
std::string JsonStringLiteral(std::string_view text);

}  // namespace qinghe
