/*
 * Finds markers in byte strings without starting a match inside a multi-byte UTF-8 character, cuts
 * text around what it finds, and encodes text as Base64, for URLs and for HTML. FindForward and
 * FindBackward turn 1-based positions and limits into an inclusive 0-based range of candidate
 * starts. ScanForward or ScanBackward then walk that range, using find or rfind for exact matches
 * and a byte compare for ignore case, and InsideCharacter rejects starts inside a character.
 * TextBefore, TextAfter and TextBetween choose a finder from the sign of their start argument and
 * slice the text at its result. No state is kept between calls.
 */
#include "base/text_helpers.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>

#include "base/encoding.h"

namespace qinghe {
namespace {

constexpr std::string_view kQuotePlaceholder = "#引号";
constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";  // U+3000

// Bytes of the form 10xxxxxx continue a character; in the sequence E4 B8 AD the bytes B8 and AD
// do.
bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Number of bytes of the sequence a lead byte starts (1 for ASCII and for bytes that start
// nothing).
std::size_t SequenceLength(unsigned char c) {
  // Continuation bytes and 0xF8 to 0xFF fall through to 1, so InsideCharacter never treats them as
  // opening a sequence.
  if (c >= 0xC0 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF7) return 4;
  return 1;
}

// True when the byte at `i` continues a character begun by a lead byte before it, so no match
// may start there. A stray continuation byte with no lead byte before it starts a character of
// its own.
bool InsideCharacter(std::string_view text, std::size_t i) {
  if (!IsContinuation(static_cast<unsigned char>(text[i]))) return false;
  // Steps back over at most three continuation bytes to the nearest lead byte and asks whether its
  // sequence reaches i. For E4 B8 AD with i at AD, E4 lies at back 2 and 3 > 2 means inside. For
  // C3 A9 80 with i at 80, C3 lies at back 2 and 2 > 2 is false, so 80 starts a character of its
  // own.
  for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
    const auto c = static_cast<unsigned char>(text[i - back]);
    if (IsContinuation(c)) continue;
    return SequenceLength(c) > back;
  }
  return false;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Callers keep i + marker.size() within the text, because the ignore-case loop reads without
// bounds checks.
bool MatchesAt(std::string_view text, std::size_t i, std::string_view marker, bool ignore_case) {
  if (!ignore_case) return text.compare(i, marker.size(), marker) == 0;
  for (std::size_t k = 0; k < marker.size(); ++k) {
    if (LowerAscii(text[i + k]) != LowerAscii(marker[k])) return false;
  }
  return true;
}

// First index in [from, last] (0-based, inclusive) where the marker matches on a character
// boundary, or npos.
std::size_t ScanForward(std::string_view text, std::string_view marker, std::size_t from,
                        std::size_t last, bool ignore_case) {
  const char first_lower = LowerAscii(marker[0]);
  const char first_upper = UpperAscii(marker[0]);
  // After a rejected candidate, ++i resumes the search one byte later, so a later or overlapping
  // match is still found.
  for (std::size_t i = from; i <= last; ++i) {
    if (!ignore_case) {
      i = text.find(marker, i);
    } else {
      // Jump to the next place the first character matches in either case (memchr speed on
      // long cookie and header texts), then compare the rest.
      const std::size_t lower_at = text.find(first_lower, i);
      i = first_upper == first_lower ? lower_at : std::min(lower_at, text.find(first_upper, i));
    }
    // An exact find can never exceed last, since last is size minus marker size. With ignore case
    // only the first byte was found, and a start past last leaves no room for the marker.
    if (i == std::string_view::npos || i > last) return std::string_view::npos;
    if (ignore_case && !MatchesAt(text, i, marker, true)) continue;
    if (!InsideCharacter(text, i)) return i;
  }
  return std::string_view::npos;
}

// Last index in [0, last] (0-based) where the marker matches on a character boundary, or npos.
std::size_t ScanBackward(std::string_view text, std::string_view marker, std::size_t last,
                         bool ignore_case) {
  // i starts at last. Exact search jumps by rfind, and after a rejected match it resumes one byte
  // lower. Ignore case compares every position from last down to 0.
  for (std::size_t i = last + 1; i-- > 0;) {
    if (!ignore_case) {
      i = text.rfind(marker, i);
      if (i == std::string_view::npos) return std::string_view::npos;
    } else if (!MatchesAt(text, i, marker, true)) {
      continue;
    }
    if (!InsideCharacter(text, i)) return i;
  }
  return std::string_view::npos;
}

std::string ReplacePlaceholder(std::string_view marker) {
  std::string out;
  out.reserve(marker.size());
  std::size_t from = 0;
  // Scanning resumes after each placeholder, so a marker written id=#引号 becomes id=".
  for (std::size_t at; (at = marker.find(kQuotePlaceholder, from)) != std::string_view::npos;) {
    out.append(marker.substr(from, at - from));
    out.push_back('"');
    from = at + kQuotePlaceholder.size();
  }
  out.append(marker.substr(from));
  return out;
}

}  // namespace

TextPos FindForward(std::string_view text, std::string_view marker, TextPos start,
                    bool ignore_case) {
  const auto length = static_cast<TextPos>(text.size());
  // A start below 1 counts as 1. Example: text abcabc, marker bc, start 3 gives candidate indexes
  // 2 to 4; a match is found at index 4, so the result is 5.
  const TextPos first = std::max<TextPos>(start, 1);
  if (first > length) return kNotFound;
  if (marker.empty()) return 1;
  const auto marker_length = static_cast<TextPos>(marker.size());
  if (marker_length > length - first + 1) return kNotFound;
  const std::size_t found =
      ScanForward(text, marker, static_cast<std::size_t>(first - 1),
                  static_cast<std::size_t>(length - marker_length), ignore_case);
  return found == std::string_view::npos ? kNotFound : static_cast<TextPos>(found) + 1;
}

TextPos FindBackward(std::string_view text, std::string_view marker, std::optional<TextPos> limit,
                     bool ignore_case) {
  const auto length = static_cast<TextPos>(text.size());
  // The marker must lie within the first `usable` bytes.
  const TextPos usable = limit ? std::min(*limit - 1, length) : length;
  if (usable < 1) return kNotFound;
  if (marker.empty()) return 1;
  const auto marker_length = static_cast<TextPos>(marker.size());
  if (marker_length > usable) return kNotFound;
  const std::size_t found =
      ScanBackward(text, marker, static_cast<std::size_t>(usable - marker_length), ignore_case);
  return found == std::string_view::npos ? kNotFound : static_cast<TextPos>(found) + 1;
}

std::string TextBefore(std::string_view text, std::string_view marker, TextPos start,
                       bool ignore_case) {
  const auto length = static_cast<TextPos>(text.size());
  TextPos found;
  if (start >= 0) {
    found = FindForward(text, marker, start, ignore_case);
  } else {
    // Start -1 maps to limit L; start -n with n > 1 maps to limit L - n. Example: a=b=c with = and
    // start -1 gives limit 5, the match at 4, result a=b. Start -2 gives limit 3, the match at 2,
    // result a.
    const TextPos n = -start;
    const TextPos m = n == 1 ? 0 : n;
    found = FindBackward(text, marker, length - m, ignore_case);
  }
  if (found == kNotFound) return {};
  return std::string(text.substr(0, static_cast<std::size_t>(found - 1)));
}

std::string TextAfter(std::string_view text, std::string_view marker, TextPos start,
                      bool ignore_case) {
  const auto length = static_cast<TextPos>(text.size());
  TextPos found;
  if (start >= 0) {
    // The default start 0 gives limit L, so a marker that ends on the last byte is never chosen.
    // Example: a=b=c with = finds 4, after is 4, result c.
    found = FindBackward(text, marker, length - start, ignore_case);
  } else {
    const TextPos n = -start;
    found = FindForward(text, marker, n == 1 ? 1 : n, ignore_case);
  }
  if (found == kNotFound) return {};
  const TextPos after = found - 1 + static_cast<TextPos>(marker.size());
  // after is the 0-based index just past the marker; a marker that ends the text leaves nothing
  // after it and yields empty, as a miss does.
  if (after >= length) return {};
  return std::string(text.substr(static_cast<std::size_t>(after)));
}

std::string TextBetween(std::string_view text, std::string_view start_marker,
                        std::string_view end_marker, TextPos start, bool ignore_case) {
  const std::string begin_marker = ReplacePlaceholder(start_marker);
  const std::string finish_marker = ReplacePlaceholder(end_marker);
  const TextPos found = FindForward(text, begin_marker, start, ignore_case);
  if (found == kNotFound) return {};
  // q0 is the 1-based position just past the start marker, and the end marker is searched from
  // there, so the two cannot overlap. Example: text id="42"; with markers id=#引号 and #引号 gives
  // found 1, q0 5, end 7, result 42.
  const TextPos q0 = found + static_cast<TextPos>(begin_marker.size());
  const TextPos end = FindForward(text, finish_marker, q0, ignore_case);
  // An empty end marker "matches" at position 1, before q0: nothing lies between.
  if (end == kNotFound || end <= q0) return {};
  return std::string(
      text.substr(static_cast<std::size_t>(q0 - 1), static_cast<std::size_t>(end - q0)));
}

std::string TrimText(std::string_view text) {
  // Each pass removes one ASCII space or one 3-byte U+3000 from either end, leading ones first,
  // until neither end has one. A text of spaces alone ends empty.
  for (;;) {
    if (text.starts_with(' ')) {
      text.remove_prefix(1);
    } else if (text.starts_with(kFullWidthSpace)) {
      text.remove_prefix(kFullWidthSpace.size());
    } else if (text.ends_with(' ')) {
      text.remove_suffix(1);
    } else if (text.ends_with(kFullWidthSpace)) {
      text.remove_suffix(kFullWidthSpace.size());
    } else {
      return std::string(text);
    }
  }
}

std::string Base64Encode(std::string_view bytes) {
  if (bytes.empty()) return {};
  // EVP_EncodeBlock takes an int length; encode in slices that are a multiple of three bytes so
  // the pieces concatenate to the encoding of the whole.
  constexpr std::size_t kSlice = std::size_t{3} << 20;
  std::string out;
  // Four characters for each started group of three bytes, so 5 bytes give 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t from = 0; from < bytes.size(); from += kSlice) {
    const std::string_view slice = bytes.substr(from, kSlice);
    // The extra byte holds the NUL that EVP_EncodeBlock writes after its output; written does not
    // count it, so the NUL is never appended.
    std::string piece((slice.size() + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(piece.data()),
                                        reinterpret_cast<const unsigned char*>(slice.data()),
                                        static_cast<int>(slice.size()));
    out.append(piece.data(), static_cast<std::size_t>(written));
  }
  return out;
}

std::string UrlEncode(std::string_view text, bool keep_unreserved, bool utf8) {
  if (text.empty()) return {};
  // Empty text returns before any conversion. Without utf8, gbk holds the converted bytes for as
  // long as the view below uses them.
  const std::string gbk = utf8 ? std::string() : Utf8ToGbk(text);
  const std::string_view bytes = utf8 ? text : std::string_view(gbk);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                            (c >= 'a' && c <= 'z') || c == '-' || c == '.';
    if (keep_unreserved && unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High nibble, then low: byte 0xE4 becomes %E4. Unlike in UrlEncodeComponent, _ and ~ are
      // encoded here.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string UrlEncodeComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(ch);
    } else {
      // A space becomes %20, so a b~ encodes to a%20b~.
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Every byte of a multi-byte UTF-8 character is 0x80 or above, never one of the five escaped, so
  // such bytes pass through unchanged.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace qinghe
