#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

// A table to export: the column titles and the rows of cell texts (UTF-8), in the order they
// are to appear. Every row should have as many cells as there are titles; a shorter row is
// padded with empty cells, cells beyond the titles are left out.
struct ExportTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  // Index of a column whose cells are web addresses (the thumbnail address); the spreadsheet
  // writes them as links. -1: none.
  int link_column = -1;
  // Name of the spreadsheet's sheet; empty gives "Sheet1". Characters a sheet name may not hold
  // are replaced and the name is cut to 31 characters.
  std::string sheet_name;
};

enum class ExportFormat { kCsv, kTsv, kJson, kXlsx };

// The format named by a file's extension (".csv", ".tsv", ".json", ".xlsx", any letter case);
// nothing for another extension.
std::optional<ExportFormat> ExportFormatOfPath(const std::filesystem::path& path);
// The format named by a word ("csv", "tsv", "json", "xlsx").
std::optional<ExportFormat> ExportFormatOfName(std::string_view name);

// CSV for spreadsheet programs: a UTF-8 byte-order mark, then the header and the rows, fields
// separated by commas, records ended by CRLF. A field holding a comma, a double quote, CR or LF
// (or beginning or ending with a space) is put in double quotes with its quotes doubled
// (RFC 4180). A field a spreadsheet would read as a formula (it begins with "=", "+", "-", "@",
// a tab or CR and is not simply a number) gets a leading apostrophe, so a title from a shop's
// page cannot run as a formula when the file is opened.
std::string FormatCsv(const ExportTable& table);

// Tab-separated text for pipelines: the header line, then one line per row, LF line ends, no
// quoting; tabs and line breaks inside a cell become spaces.
std::string FormatTsv(const ExportTable& table);

// A JSON array with one object per row, members named by the column titles in column order.
// Bytes that are not valid UTF-8 are replaced by U+FFFD.
std::string FormatJson(const ExportTable& table);

// Writes the table as an .xlsx workbook with one sheet: bold header row, frozen below it, every
// cell a text cell (item ids and prices keep their exact text), the link column's http(s)
// addresses as hyperlinks. False with `error` set when the file cannot be written or the table
// does not fit a sheet.
bool WriteXlsx(const ExportTable& table, const std::filesystem::path& path, std::string* error);

// Writes the table to `path` in `format`. The file is written beside its final place and
// renamed over it only when complete, so a failed export never leaves a half-written file or
// damages the file it was to replace. False with `error` set on failure.
bool ExportTableToFile(const ExportTable& table, const std::filesystem::path& path,
                       ExportFormat format, std::string* error);

}  // namespace qinghe
