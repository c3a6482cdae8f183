#pragma once

#include <string>
#include <string_view>

namespace qinghe {

// A cookie text is a list of name=value items separated by exactly "; " (a bare ";" does not
// separate). These routines keep the login as such a text instead of a cookie jar.

inline constexpr std::string_view kCookieSeparator = "; ";

// Folds `new_text` into `old_text`: new items come first, an old item is kept only when no item
// of the same name (case-sensitive) is already in the list, items ending in "=deleted" are
// dropped and identical items collapsed. The merged text is stored into `old_text` and returned.
// `new_text` is left trimmed, with a space appended when it ended with ";".
// Example: old "a=1; b=2; c=3", new "b=9; d=4; c=deleted" give "b=9; d=4; a=1".
std::string MergeCookies(std::string& old_text, std::string& new_text);

// The trimmed text before the item's first "=", or the whole trimmed item when it has none.
std::string CookieName(std::string_view item);

// The value of the first item named `name` (after its first "="); empty when there is none.
std::string CookieValue(std::string_view cookies, std::string_view name);

// The text split at `separator` (a trailing separator gives no extra item) with every item after
// its first occurrence removed, joined again by `separator`.
std::string RemoveDuplicateItems(std::string_view text, std::string_view separator);

}  // namespace qinghe
