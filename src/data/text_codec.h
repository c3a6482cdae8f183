#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "data/text_int_map.h"

namespace qinghe {

// Resolves HTML character references ("&amp;", "&#20013;", "&#x4E2D;") in UTF-8 text.
//
// Names are case-sensitive and come from the table of HTML 4 and HTML5 names that stand for a
// single code point. A reference is recognised only when its ";" lies at most 21 bytes after its
// "&" (a name of up to 20 bytes); anything not recognised stays in the text unchanged. A numeric
// reference beyond U+10FFFF is removed without replacement; "&#0;" ends the text read by GetText.
//
// Use: construct, DecodeText (or DecodeUtf8), then GetText.
class TextCodec {
 public:
  TextCodec();

  // Resets the name map and loads the reference names.
  void Init();
  // Decodes the references of `text` (UTF-8, read up to its first zero byte) into the buffer.
  void DecodeText(std::string_view text);
  // Same as DecodeText; the buffer holds the bytes as given, read up to the first zero byte.
  void DecodeUtf8(std::string_view bytes);

  // The decoded bytes (any zero bytes written by "&#0;" included).
  std::string GetUtf8() const;
  // The decoded text up to its first zero byte as UTF-16 (invalid UTF-8 as U+FFFD).
  std::u16string GetUtf16() const;
  // The decoded text up to its first zero byte, as valid UTF-8 (invalid sequences as U+FFFD).
  // Every character is kept, whether or not GBK has it.
  std::string GetText() const;

  // Writes the UTF-8 bytes of `code_point` (surrogates not refused) and returns their count;
  // a negative value or one above 0x10FFFF writes nothing and returns 0.
  static int EncodeCodePoint(std::int32_t code_point, std::array<char, 4>& bytes);

  const TextIntMap& names() const { return names_; }

 private:
  TextIntMap names_;
  std::string buffer_;
};

// One row of the reference-name table: a name and the code point it stands for.
struct EntityRow {
  const char* name;
  std::int32_t code_point;
};

// The reference-name table, ascending by code point; "lang" and "rang" appear twice (U+2329/A
// from HTML 4, then U+27E8/9), and the later rows win when loaded into the map.
std::span<const EntityRow> EntityTable();

}  // namespace qinghe
