#pragma once

#include <string>
#include <string_view>

namespace qinghe {

// Conversions between the program's UTF-8 text and the encodings that arrive from outside:
// GBK (code page 936, the Windows table: one byte for ASCII and 0x80 = "€", two bytes for
// everything else), UTF-16LE and any charset a page declares by name.
//
// None of these routines fails. Input that is not valid in its source encoding becomes U+FFFD
// on the way in (one per bad byte); a character the target cannot hold becomes "?" on the way
// out. Code page numbers follow Windows: 65001 UTF-8, 936 GBK, 54936 GB18030, 950 Big5,
// 1200 UTF-16LE, 0 the program's own text encoding (UTF-8); other numbers N mean "CP<N>".

inline constexpr int kCodePageUtf8 = 65001;
inline constexpr int kCodePageGbk = 936;
// Stands for the system ANSI code page: our program text is UTF-8.
inline constexpr int kCodePageProgram = 0;

// The text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// GBK bytes to UTF-8 text.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 text to GBK bytes; characters outside GBK become "?".
std::string Utf8ToGbk(std::string_view utf8);

// The text decoded from `code_page` into UTF-16LE bytes, followed by a two-byte zero
// terminator (so the empty text gives "\0\0"). An unknown code page gives an empty result.
std::string TextToUtf16(std::string_view text, int code_page = kCodePageUtf8);

// UTF-16LE bytes up to the first zero code unit (or the end), encoded into `code_page`.
// A trailing odd byte is ignored; an unpaired surrogate is substituted.
std::string Utf16ToText(std::string_view utf16le, int code_page = kCodePageProgram);

// GBK bytes to UTF-16LE with the zero terminator, or without it when `drop_terminator` is set.
// The empty text gives an empty byte string (no terminator).
std::string GbkToUtf16(std::string_view gbk, bool drop_terminator = false);

// UTF-16LE bytes (up to the first zero code unit) to GBK; the result ends before its first zero
// byte.
std::string Utf16ToGbk(std::string_view utf16le);

// A response body decoded by the charset name a page declares ("utf-8", "gbk", "gb2312",
// "gb18030", "big5", "iso-8859-1", ...; case ignored) into UTF-8. gb2312 and gbk both decode as
// code page 936, as browsers do. An empty, unknown or malformed name decodes as GBK. A UTF-8
// byte-order mark at the start of a UTF-8 body is dropped.
std::string DecodeToUtf8(std::string_view bytes, std::string_view charset_name);

}  // namespace qinghe
