/*
 * Maps format words and file extensions to an ExportFormat and writes a table to disk. The chosen
 * formatter fills a hidden partial file in the target folder, which is then renamed onto the
 * target. The partial file is removed on any failure.
 */
#include "report/table_export.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace qinghe {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // Each byte goes through unsigned char, so UTF-8 bytes above 0x7F never reach tolower as
  // negative values.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  // Binary mode keeps the CSV's CRLF line ends byte for byte.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Checked after close, so a failed final flush also counts as a failure.
  return !out.fail();
}

}  // namespace

std::optional<ExportFormat> ExportFormatOfName(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "csv") return ExportFormat::kCsv;
  if (lower == "tsv") return ExportFormat::kTsv;
  if (lower == "json") return ExportFormat::kJson;
  if (lower == "xlsx") return ExportFormat::kXlsx;
  return std::nullopt;
}

std::optional<ExportFormat> ExportFormatOfPath(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  // The extension keeps its dot: "a.XLSX" gives ".XLSX", which matches as "xlsx"; an empty
  // extension or a bare "." is rejected here.
  if (extension.size() < 2) return std::nullopt;
  return ExportFormatOfName(std::string_view(extension).substr(1));
}

bool ExportTableToFile(const ExportTable& table, const std::filesystem::path& path,
                       ExportFormat format, std::string* error) {
  const auto fail = [error](std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
  };
  if (path.filename().empty()) return fail("没有给出文件名");
  // A bare file name is checked against the current folder.
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) {
    return fail("文件夹不存在：" + folder.string());
  }

  // Written under a hidden name beside the target, then renamed over it in one step.
  std::filesystem::path partial = path;
  // Built by appending: GCC 12 at -O3 misreads `"." + string` as an overlapping copy.
  std::string partial_name(1, '.');
  partial_name.append(path.filename().string()).append(".partial");
  // For "out/list.csv" this gives "out/.list.csv.partial", in the same folder, so the rename stays
  // on one file system.
  partial.replace_filename(partial_name);

  bool written = false;
  std::string write_error = "无法写入文件";
  switch (format) {
    case ExportFormat::kCsv:
      written = WriteTextFile(partial, FormatCsv(table));
      break;
    case ExportFormat::kTsv:
      written = WriteTextFile(partial, FormatTsv(table));
      break;
    case ExportFormat::kJson:
      written = WriteTextFile(partial, FormatJson(table));
      break;
    case ExportFormat::kXlsx:
      // Only the xlsx writer replaces the generic error text with its own reason.
      written = WriteXlsx(table, partial, &write_error);
      break;
  }
  if (!written) {
    std::filesystem::remove(partial, ignored);
    return fail(write_error + "：" + path.string());
  }
  std::error_code renamed;
  // The error_code overload reports a failed rename instead of throwing.
  std::filesystem::rename(partial, path, renamed);
  if (renamed) {
    std::filesystem::remove(partial, ignored);
    return fail("无法写入文件：" + path.string());
  }
  return true;
}

}  // namespace qinghe
