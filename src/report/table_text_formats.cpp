/*
 * Renders an ExportTable as CSV, TSV or JSON text. Each format takes its column count from the
 * header: CellOf pads short rows with empty cells, and the loops stop before any cell beyond the
 * titles.
 */
#include <cctype>
#include <nlohmann/json.hpp>

#include "report/table_export.h"

namespace qinghe {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The cell of `row` in column `c`; empty for a short row.
std::string_view CellOf(const std::vector<std::string>& row, std::size_t c) {
  return c < row.size() ? std::string_view(row[c]) : std::string_view();
}

// "-12", "+3.5", "7": a signed decimal number, which a spreadsheet reads as that number and
// never as a formula.
bool IsPlainNumber(std::string_view text) {
  std::size_t i = 0;
  // One leading sign and one point are allowed: "-12" and "3." pass, but "-", "1.2.3" and "1e5"
  // fail, since a sign alone has no digit.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

bool StartsLikeFormula(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      // A tab or CR is never a digit, so such cells always get the apostrophe; "-5" stays as it
      // is, while "-A1" becomes "'-A1".
      return !IsPlainNumber(text);
    default:
      return false;
  }
}

void AppendCsvField(std::string& out, std::string_view cell) {
  std::string field;
  if (StartsLikeFormula(cell)) field.push_back('\'');
  field.append(cell);
  // The apostrophe is added before this test, so "=a,b" is written as "'=a,b" inside double
  // quotes.
  const bool quote = field.find_first_of(",\"\r\n") != std::string::npos ||
                     (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quote) {
    out += field;
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    // A field a"b is written as "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& cells, std::size_t width) {
  for (std::size_t c = 0; c < width; ++c) {
    if (c > 0) out.push_back(',');
    AppendCsvField(out, CellOf(cells, c));
  }
  out += "\r\n";
}

void AppendTsvLine(std::string& out, const std::vector<std::string>& cells, std::size_t width) {
  for (std::size_t c = 0; c < width; ++c) {
    if (c > 0) out.push_back('\t');
    for (const char ch : CellOf(cells, c)) {
      // Each tab, CR or LF becomes one space, so a cell can never add a column or a line.
      out.push_back(ch == '\t' || ch == '\n' || ch == '\r' ? ' ' : ch);
    }
  }
  out.push_back('\n');
}

}  // namespace

std::string FormatCsv(const ExportTable& table) {
  const std::size_t width = table.header.size();
  std::string out(kUtf8Bom);
  AppendCsvRecord(out, table.header, width);
  for (const auto& row : table.rows) AppendCsvRecord(out, row, width);
  return out;
}

std::string FormatTsv(const ExportTable& table) {
  const std::size_t width = table.header.size();
  std::string out;
  AppendTsvLine(out, table.header, width);
  for (const auto& row : table.rows) AppendTsvLine(out, row, width);
  return out;
}

std::string FormatJson(const ExportTable& table) {
  const std::size_t width = table.header.size();
  std::string out = "[";
  bool first = true;
  for (const auto& row : table.rows) {
    // ordered_json keeps members in column order; when two columns share a title, the later
    // column's value overwrites the earlier one.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t c = 0; c < width; ++c) {
      object[table.header[c]] = std::string(CellOf(row, c));
    }
    out += first ? "\n" : ",\n";
    first = false;
    // A compact dump puts one object on each line; invalid UTF-8 is replaced instead of making
    // dump throw.
    out += object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  // With no rows the result is "[]" and a newline; otherwise the closing bracket gets a line of
  // its own.
  out += first ? "]\n" : "\n]\n";
  return out;
}

}  // namespace qinghe
