#include <xlsxwriter.h>

#include <algorithm>
#include <memory>

#include "report/table_export.h"

namespace qinghe {
namespace {

// Longest text a spreadsheet cell holds, in characters.
constexpr std::size_t kMaxCellChars = 32767;
constexpr std::size_t kMaxSheetNameChars = 31;

struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const {
    if (workbook != nullptr) workbook_close(workbook);
  }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookCloser>;

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t CharCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

// The first `max_chars` characters of a UTF-8 text.
std::string CutToChars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsContinuationByte(text[i]) && chars++ == max_chars) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

// Display width of a text in a fixed-width sense: characters from U+1100 on (CJK and the like)
// count twice.
double DisplayWidth(std::string_view text) {
  double width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (IsContinuationByte(text[i])) continue;
    width += byte >= 0xE1 ? 2.0 : 1.0;
  }
  return width;
}

std::string SheetNameOf(std::string_view wanted) {
  if (wanted.empty()) return "Sheet1";
  std::string name;
  for (const char c : wanted) {
    name.push_back(std::string_view("[]:*?/\\").find(c) == std::string_view::npos ? c : '_');
  }
  name = CutToChars(name, kMaxSheetNameChars);
  if (name.front() == '\'') name.front() = '_';
  if (name.back() == '\'') name.back() = '_';
  return name;
}

bool IsWebAddress(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

std::string ErrorText(lxw_error error) {
  return std::string("写入表格失败：") + lxw_strerror(error);
}

}  // namespace

bool WriteXlsx(const ExportTable& table, const std::filesystem::path& path, std::string* error) {
  const auto fail = [error](std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
  };
  const std::size_t width = table.header.size();
  if (width == 0 || width > LXW_COL_MAX) return fail("表格的列数不对");
  if (table.rows.size() + 1 > LXW_ROW_MAX) return fail("行数超过表格的上限");

  // Constant-memory mode streams each finished row to a temporary file, so a large list does
  // not have to fit in memory twice.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  Workbook workbook(workbook_new_opt(path.string().c_str(), &options));
  if (!workbook) return fail("无法创建表格文件");
  const std::string sheet_name = SheetNameOf(table.sheet_name);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), sheet_name.c_str());
  if (sheet == nullptr) return fail("无法创建工作表");
  lxw_format* bold = workbook_add_format(workbook.get());
  format_set_bold(bold);

  // Column widths from the header and the first rows, so titles and ids are readable at once.
  constexpr std::size_t kRowsForWidth = 200;
  for (std::size_t c = 0; c < width; ++c) {
    double widest = DisplayWidth(table.header[c]);
    for (std::size_t r = 0; r < std::min(table.rows.size(), kRowsForWidth); ++r) {
      if (c < table.rows[r].size()) widest = std::max(widest, DisplayWidth(table.rows[r][c]));
    }
    const auto col = static_cast<lxw_col_t>(c);
    worksheet_set_column(sheet, col, col, std::clamp(widest + 2, 8.0, 60.0), nullptr);
  }
  worksheet_freeze_panes(sheet, 1, 0);

  const auto write_text = [&](lxw_row_t row, lxw_col_t col, std::string_view text,
                              lxw_format* format) -> lxw_error {
    if (text.empty()) return LXW_NO_ERROR;
    const std::string cell =
        CharCount(text) > kMaxCellChars ? CutToChars(text, kMaxCellChars) : std::string(text);
    return worksheet_write_string(sheet, row, col, cell.c_str(), format);
  };

  for (std::size_t c = 0; c < width; ++c) {
    const lxw_error e = write_text(0, static_cast<lxw_col_t>(c), table.header[c], bold);
    if (e != LXW_NO_ERROR) return fail(ErrorText(e));
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& cells = table.rows[r];
    const auto row = static_cast<lxw_row_t>(r + 1);
    for (std::size_t c = 0; c < width && c < cells.size(); ++c) {
      const auto col = static_cast<lxw_col_t>(c);
      const std::string& text = cells[c];
      if (static_cast<int>(c) == table.link_column && IsWebAddress(text)) {
        // A link the spreadsheet refuses (too long, too many links in one sheet) stays a text.
        if (worksheet_write_url(sheet, row, col, text.c_str(), nullptr) == LXW_NO_ERROR) continue;
      }
      const lxw_error e = write_text(row, col, text, nullptr);
      if (e != LXW_NO_ERROR) return fail(ErrorText(e));
    }
  }

  const lxw_error closed = workbook_close(workbook.release());
  if (closed != LXW_NO_ERROR) return fail(ErrorText(closed));
  return true;
}

}  // namespace qinghe
