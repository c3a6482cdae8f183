#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

// Why a list file could not be read; each is followed by the file's path.
inline constexpr const char* kListCannotReadText = "无法读取文件：";
inline constexpr const char* kListUnknownTypeText = "只能导入 .txt、.csv 或 .xlsx 文件：";
inline constexpr const char* kListNotZipText = "不是有效的 .xlsx 表格（不是 zip 文件）：";
inline constexpr const char* kListBadSheetText = "无法读取 .xlsx 表格的第一张工作表：";
inline constexpr const char* kListBinaryText = "不是文本文件：";
inline constexpr const char* kListEncodingText = "文件不是 UTF-8 编码（请另存为 UTF-8 后再导入）：";

// The shop names or links of a list file: the first column of a .txt (the text before a
// tab), .csv (RFC 4180) or .xlsx (the first sheet) file, each trimmed, blank ones and a
// header row ("店铺名称", "店铺", "店铺链接", "名称", "链接", "name", "shop", ...) left out, each
// text once, in file order. Text files are UTF-8 (with or without a byte-order mark) or UTF-16
// with a byte-order mark. When the file is not what its name claims, `error` names the problem
// and the file, and `entries` is empty.
struct ShopListFile {
  std::vector<std::string> entries;
  std::string error;
};

ShopListFile ReadShopListFile(const std::filesystem::path& file);

// The same for the first-column texts of rows already read (what the readers above produce
// before the header, blank and duplicate rules).
std::vector<std::string> ShopListEntries(const std::vector<std::string>& first_column);

// The first-column cells of the first sheet of an .xlsx file, row by row (an empty text for a
// row without one). False, with the error text, when the file is not a zip or holds no
// readable first sheet.
bool ReadXlsxFirstColumn(const std::filesystem::path& file, std::vector<std::string>* cells,
                         std::string* error);

}  // namespace qinghe
