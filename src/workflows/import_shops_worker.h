#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "workflows/worker_run.h"

namespace qinghe {

// Log lines of an import of a shop list.
inline constexpr std::string_view kImportProgressLog = "导入店铺 ";    // + "n/N：" + entry
inline constexpr std::string_view kImportAlreadyLog = "已在监控队列";  // "[" + entry + "]" + this
inline constexpr std::string_view kImportStoppedLog = "导入已停止";
// "[" + entry + "]" + this: the entry names a shop an earlier entry of the list counted.
inline constexpr std::string_view kImportDuplicateLog = "与清单中前面的店铺相同，不再计入";
// + "添加 a 家，已在监控 b 家，未找到 c 家"
inline constexpr std::string_view kImportSummaryLog = "导入完成：";
inline constexpr std::string_view kImportNotFoundFileLog = "未找到的店铺已写入 ";  // + path
inline constexpr std::string_view kImportNotFoundFileFailedLog = "无法写入未找到店铺的文件 ";

// What an import did with the entries it reached.
struct ImportTally {
  int added = 0;
  int already_monitored = 0;
  std::vector<std::string> not_found;  // in list order
};

// The file beside an import that lists the entries that found no shop, one per line, for a
// retry: "shops.xlsx" gives "shops-未找到.txt".
std::filesystem::path NotFoundFileOf(const std::filesystem::path& import_file);

// The summary line: kImportSummaryLog + "添加 a 家，已在监控 b 家，未找到 c 家".
std::string ImportSummaryText(const ImportTally& tally);

// Adds the shops of a list as the add button does, one entry after the other with the pace
// wait between the entries that ask the marketplace. An entry the store answers without a
// request (a monitored shop's name, a link carrying a monitored seller id) counts as already
// monitored; any other goes to AddShopFromLine: a name through the shop search, a shop or
// seller link through the shop-info call, an item link through the item's details. A link to
// a monitored shop counts as already monitored, not as not found. Each shop counts once: an
// entry that comes to a seller id an earlier entry counted (a name and a link of the same
// shop) logs kImportDuplicateLog and counts nowhere. Each entry logs "导入店铺 n/N：entry" and
// then the add's own line; 进度条1 shows n of N. Stoppable between and within entries; what
// was added stays. At the end (also after a stop) the summary line, and the not-found entries
// written to `not_found_file` (replacing an older one; removed when none). kFailed when some
// entry found no shop.
WorkerOutcome ImportShopsWorker(const WorkerRun& run, const std::vector<std::string>& entries,
                                const std::filesystem::path& not_found_file,
                                ImportTally* tally = nullptr);

}  // namespace qinghe
