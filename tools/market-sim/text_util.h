#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_helpers.h"

namespace qinghe::sim {

// MD5 of the bytes, as 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

// UTF-8 text to GBK bytes; every character GBK cannot hold is written as a decimal HTML
// character reference (&#128512;) instead of being lost.
std::string Utf8ToGbkWithReferences(std::string_view utf8);

// The code points of a UTF-8 text, each with the bytes it occupies. Invalid bytes come out
// one by one as U+FFFD.
std::vector<std::pair<uint32_t, std::string_view>> SplitCodePoints(std::string_view utf8);

// Splits a cookie header ("a=1; b=2") into name/value pairs in order; names are trimmed.
std::vector<std::pair<std::string, std::string>> ParseCookieHeader(std::string_view header);

// Splits "a=1&b=x%20y" into decoded name/value pairs in order ("+" stands for a space).
std::vector<std::pair<std::string, std::string>> ParseQueryText(std::string_view query);

// Local date-time text "yyyy-MM-dd HH:mm:ss" of a Unix time.
std::string LocalDateTimeText(int64_t unix_seconds);

}  // namespace qinghe::sim
