#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

// Marker-based cutters and small encoders over UTF-8 text.
//
// Positions are 1-based byte positions; a search that finds nothing yields -1. Searches are
// byte-wise, but a match never starts inside a multi-byte UTF-8 character: a continuation byte
// that belongs to the sequence started by a lead byte before it is never a candidate start.
// With ignore case, ASCII letters compare equal to their other-case form; every other byte
// compares exactly. An empty marker matches at position 1 when the searched part of the text is
// not empty, and finds nothing otherwise.

using TextPos = std::int64_t;
inline constexpr TextPos kNotFound = -1;

// First position >= max(start, 1) at which the whole marker lies inside the text, or -1.
TextPos FindForward(std::string_view text, std::string_view marker, TextPos start = 0,
                    bool ignore_case = false);

// Last position at which the marker lies wholly within the first limit-1 bytes of the text
// (the whole text when no limit is given), or -1. A limit of 1 or less finds nothing.
TextPos FindBackward(std::string_view text, std::string_view marker,
                     std::optional<TextPos> limit = std::nullopt, bool ignore_case = false);

// The text before the marker. start >= 0: the first occurrence from position start (0 counts as
// 1). start = -1: the last occurrence that ends before the last byte; start = -n (n > 1): the
// last occurrence within the first L-n-1 bytes. Empty when not found.
std::string TextBefore(std::string_view text, std::string_view marker, TextPos start = 0,
                       bool ignore_case = false);

// The text after the marker. start >= 0: the last occurrence within the first L-start-1 bytes
// (by default: the last one that ends before the last byte). start = -1: the first occurrence;
// start = -n (n > 1): the first occurrence from position n. Empty when not found.
std::string TextAfter(std::string_view text, std::string_view marker, TextPos start = 0,
                      bool ignore_case = false);

// The bytes between the first start marker (searched from `start`, 0 counting as 1) and the
// first end marker after it. In both markers "#引号" stands for a double quote. Empty when
// either marker is missing.
std::string TextBetween(std::string_view text, std::string_view start_marker,
                        std::string_view end_marker, TextPos start = 0, bool ignore_case = false);

// The text without leading and trailing ASCII spaces and full-width spaces (U+3000). Tabs, CR
// and LF are kept.
std::string TrimText(std::string_view text);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64Encode(std::string_view bytes);

// Percent encoding with upper-case hex digits. With `utf8` set the text's own UTF-8 bytes are
// encoded, otherwise its GBK bytes. With `keep_unreserved` set the bytes "-", ".", 0-9, A-Z and
// a-z stay as they are; without it every byte is encoded.
std::string UrlEncode(std::string_view text, bool keep_unreserved = false, bool utf8 = false);

// Percent encoding of a URL component (RFC 3986): the text's own bytes, every byte but the
// unreserved ASCII letters, digits and "-._~" as %XX with upper-case hex digits.
std::string UrlEncodeComponent(std::string_view text);

// Text safe to place inside HTML element content or a quoted attribute: & < > " ' as
// character references.
std::string HtmlEscape(std::string_view text);

}  // namespace qinghe
