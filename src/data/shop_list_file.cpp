/*
 * Turns a .txt, .csv or .xlsx file into a list of shop entries. The extension picks the reader:
 * .xlsx goes to ReadXlsxFirstColumn, while text files are read whole, turned into UTF-8 by TextOf
 * and cut into a first column by CsvFirstColumn or by tab-split lines. ShopListEntries then trims
 * each cell and drops blanks, a header in the first non-blank cell, and repeats. Each error is a
 * message constant followed by the file's UTF-8 path, and the entries stay empty.
 */
#include "data/shop_list_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "base/encoding.h"
#include "base/text_helpers.h"

namespace qinghe {

namespace {

namespace fs = std::filesystem;

// Larger text files are no list of shops.
constexpr std::uintmax_t kLargestTextFile = 64U << 20U;

// IsHeader needs an exact match on the whole lowercased cell, so "Shop Name" matches but "shop
// names" does not.
constexpr std::array<std::string_view, 12> kHeaderTitles = {
    "店铺名称",       "店铺", "店铺名", "店铺链接",  "名称", "链接",
    "店铺名称或链接", "name", "shop",   "shop name", "url",  "link"};

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool IsHeader(std::string_view text) {
  const std::string lower = Lower(text);
  return std::find(kHeaderTitles.begin(), kHeaderTitles.end(), lower) != kHeaderTitles.end();
}

// Trimmed of spaces, full-width spaces, tabs and line ends.
std::string Trimmed(std::string_view text) {
  std::string trimmed = TrimText(text);
  // Passes repeat until nothing changes, because spaces and tabs can interleave: " \tA" needs
  // TrimText, then the tab strip, then TrimText again.
  for (;;) {
    const std::string before = trimmed;
    while (!trimmed.empty() &&
           (trimmed.back() == '\t' || trimmed.back() == '\r' || trimmed.back() == '\n')) {
      trimmed.pop_back();
    }
    std::size_t begin = 0;
    while (begin < trimmed.size() &&
           (trimmed[begin] == '\t' || trimmed[begin] == '\r' || trimmed[begin] == '\n')) {
      ++begin;
    }
    trimmed = TrimText(trimmed.substr(begin));
    if (trimmed == before) return trimmed;
  }
}

std::string Utf8Path(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// The file's text as UTF-8, or the error.
bool TextOf(const std::string& bytes, std::string* text, const char** error) {
  // A UTF-16 byte-order mark is checked before the NUL test, since UTF-16 text is full of zero
  // bytes. Big-endian pairs (FE FF) are swapped into little-endian order before conversion.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    const bool little = bytes[0] == '\xFF';
    std::string units = bytes.substr(2);
    if (!little) {
      for (std::size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
    }
    *text = Utf16ToText(units, kCodePageUtf8);
    return true;
  }
  // Any NUL byte in non-UTF-16 text marks the file as binary.
  if (bytes.find('\0') != std::string::npos) {
    *error = kListBinaryText;
    return false;
  }
  std::string_view body(bytes);
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  // A difference after ValidUtf8 means the body holds bytes that are not valid UTF-8.
  if (ValidUtf8(body) != body) {
    *error = kListEncodingText;
    return false;
  }
  *text = std::string(body);
  return true;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  // The `<=` keeps a trailing empty line after a final '\n', and empty text gives one empty line;
  // ShopListEntries drops both as blank.
  while (begin <= text.size()) {
    const std::size_t end = text.find('\n', begin);
    std::string line(text.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return lines;
}

// The first field of every record of RFC 4180 text (quoted fields may hold commas, quotes
// and line ends).
std::vector<std::string> CsvFirstColumn(std::string_view text) {
  std::vector<std::string> column;
  std::string field;
  bool first_field = true;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes a doubled quote is one literal quote. Outside quotes a quote opens quoting
    // anywhere in a field, so a"b"c reads as abc.
    if (quoted) {
      if (c != '"') {
        if (first_field) field.push_back(c);
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        if (first_field) field.push_back('"');
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // After the first comma, the rest of the record is skipped until its line end.
      first_field = false;
    } else if (c == '\n' || c == '\r') {
      // CRLF ends one record, and so does a lone CR or LF.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      column.push_back(std::move(field));
      field.clear();
      first_field = true;
    } else if (first_field) {
      field.push_back(c);
    }
  }
  // A last record without a line end still counts, but a trailing line end adds no empty record.
  if (!field.empty() || !first_field) column.push_back(std::move(field));
  return column;
}

}  // namespace

std::vector<std::string> ShopListEntries(const std::vector<std::string>& first_column) {
  std::vector<std::string> entries;
  std::unordered_set<std::string> seen;
  bool first_row = true;
  for (const std::string& cell : first_column) {
    const std::string text = Trimmed(cell);
    if (text.empty()) continue;
    // Only the first non-blank cell can be a header; a header-like cell later is kept as an entry.
    const bool header = first_row && IsHeader(text);
    first_row = false;
    if (header) continue;
    // Repeats are exact byte matches after trimming and are case-sensitive; the first occurrence
    // keeps its place.
    if (seen.insert(text).second) entries.push_back(text);
  }
  return entries;
}

ShopListFile ReadShopListFile(const fs::path& file) {
  ShopListFile result;
  const std::string name = Utf8Path(file);
  // The extension is lowercased, so ".CSV" is accepted.
  const std::string extension = Lower(file.extension().string());
  if (extension != ".txt" && extension != ".csv" && extension != ".xlsx") {
    result.error = kListUnknownTypeText + name;
    return result;
  }
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    result.error = kListCannotReadText + name;
    return result;
  }
  if (extension == ".xlsx") {
    std::vector<std::string> cells;
    std::string error;
    if (!ReadXlsxFirstColumn(file, &cells, &error)) {
      result.error = error + name;
      return result;
    }
    result.entries = ShopListEntries(cells);
    return result;
  }

  // When file_size fails it returns the largest uintmax_t with ec set, which exceeds the limit and
  // is reported as not text.
  if (fs::file_size(file, ec) > kLargestTextFile) {
    result.error = kListBinaryText + name;
    return result;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A stream that could not open carries failbit without eofbit and is reported as unreadable.
  if (!in && !in.eof()) {
    result.error = kListCannotReadText + name;
    return result;
  }
  std::string text;
  const char* error = nullptr;
  if (!TextOf(bytes.str(), &text, &error)) {
    result.error = error + name;
    return result;
  }
  std::vector<std::string> column;
  if (extension == ".csv") {
    column = CsvFirstColumn(text);
  } else {
    for (std::string& line : SplitLines(text)) {
      // A line with no tab is kept whole, since find returns npos.
      column.push_back(line.substr(0, line.find('\t')));
    }
  }
  result.entries = ShopListEntries(column);
  return result;
}

}  // namespace qinghe
