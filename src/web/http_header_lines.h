#pragma once

// Small routines over header lines and header blocks shared by the two
// request routines. A header block is a text of "Name: value" lines
// separated by CR LF.

#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

// The trimmed text left of the first ":" of the line; empty when it has none.
std::string HeaderLineName(std::string_view line);

// The trimmed text right of the first ":" of the line; empty when it has none.
std::string HeaderLineValue(std::string_view line);

// The text with its first character upper-cased (ASCII letters only).
std::string CapitalizeFirst(std::string_view text);

// Every line with a ":" gets its name capitalised per "-"-separated word
// ("user-agent: x" -> "User-Agent: x"); lines without ":" (empty ones
// included) are dropped; the lines are joined by CR LF without a trailing one.
std::string NormalizeHeaderNames(std::string_view block);

// The value of the first line of the block that begins with `name` exactly
// (case-sensitive): the text after the last "name: " of that line. Empty
// when no line begins with the name.
std::string FindHeaderValue(std::string_view block, std::string_view name);

// The block split at CR LF. An empty piece between two CR LF, or before a
// leading CR LF, is an empty line; a trailing CR LF gives no extra line.
std::vector<std::string> SplitHeaderLines(std::string_view block);

// The cookies a response sets, from its header lines: for every line whose
// text before ": " is exactly "Set-Cookie", the first name=value pair of the
// cookie without its attributes; joined by "; ".
// Example: "Set-Cookie: a=1; Path=/" and "Set-Cookie: b=2" give "a=1; b=2".
std::string CollectSetCookies(const std::vector<std::string>& header_lines);

// Whether `text` contains `needle`, ASCII letters compared without case.
bool ContainsNoCase(std::string_view text, std::string_view needle);

// Removes every "Cookie:" (any case) from a cookie text, so that a text
// written as a header line can be sent as the Cookie header's value.
std::string RemoveCookiePrefixes(std::string_view cookie_text);

}  // namespace qinghe
