#include "workflows/import_shops_worker.h"

#include <fstream>
#include <unordered_set>

#include "market/shop_search.h"
#include "ports/button_port.h"
#include "store/shop_store.h"
#include "workflows/workflow_texts.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;

class NoShopRows final : public ShopRowSink {
 public:
  void AppendShopRow(const ShopListRow&, std::string_view) override {}
};

// The names of the monitored shops.
std::unordered_set<std::string> MonitoredNames(LocalDb& db) {
  std::unordered_set<std::string> names;
  if (const auto shops = ListShops(db)) {
    for (const ShopRecord& shop : *shops) names.insert(shop.name);
  }
  return names;
}

void WriteNotFound(const WorkerRun& run, const std::vector<std::string>& not_found,
                   const fs::path& file) {
  std::error_code ec;
  if (not_found.empty()) {
    fs::remove(file, ec);  // an older list of this import is no longer true
    return;
  }
  const fs::path temp = fs::path(file) += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const std::string& entry : not_found) out << entry << '\n';
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      run.Log(std::string(kImportNotFoundFileFailedLog) + file.string());
      return;
    }
  }
  fs::rename(temp, file, ec);
  run.Log(std::string(ec ? kImportNotFoundFileFailedLog : kImportNotFoundFileLog) + file.string());
}

}  // namespace

fs::path NotFoundFileOf(const fs::path& import_file) {
  return import_file.parent_path() / (import_file.stem().string() + "-未找到.txt");
}

std::string ImportSummaryText(const ImportTally& tally) {
  return std::string(kImportSummaryLog) + "添加 " + std::to_string(tally.added) + " 家，已在监控 " +
         std::to_string(tally.already_monitored) + " 家，未找到 " +
         std::to_string(tally.not_found.size()) + " 家";
}

WorkerOutcome ImportShopsWorker(const WorkerRun& run, const std::vector<std::string>& entries,
                                const fs::path& not_found_file, ImportTally* tally_out) {
  const int n = static_cast<int>(entries.size());
  run.SetMaximum(run.ports.shop_progress, n);
  run.SetPosition(run.ports.shop_progress, 0);

  NoShopRows no_rows;
  ShopRowSink& rows =
      run.ports.shop_list != nullptr ? static_cast<ShopRowSink&>(*run.ports.shop_list) : no_rows;
  const MarketContext market = run.Market();
  std::unordered_set<std::string> monitored = MonitoredNames(*market.db);
  ImportTally tally;
  bool searched = false;
  for (int i = 1; i <= n && !run.Stopped(); ++i) {
    const std::string& entry = entries[static_cast<std::size_t>(i - 1)];
    run.SetPosition(run.ports.shop_progress, i);
    run.Log(std::string(kImportProgressLog) + std::to_string(i) + "/" + std::to_string(n) + "：" +
            entry);
    if (monitored.contains(entry)) {
      ++tally.already_monitored;
      run.Log("[" + entry + "]" + std::string(kImportAlreadyLog));
      continue;
    }
    // The searches of a long list keep the marketplace's pace.
    if (searched && !PaceWait(market)) break;
    searched = true;
    if (AddShopByLine(market, rows, entry)) {
      ++tally.added;
      monitored.insert(entry);
    } else if (!run.Stopped()) {
      tally.not_found.push_back(entry);
    }
  }
  const bool stopped = run.Stopped();
  // The summary is the user's record of what happened, also after a stop.
  if (stopped) run.Log(kImportStoppedLog);
  run.Log(ImportSummaryText(tally));
  WriteNotFound(run, tally.not_found, not_found_file);
  if (tally_out != nullptr) *tally_out = tally;
  if (stopped) return WorkerOutcome::kStopped;

  run.SetPositionToMaximum(run.ports.shop_progress);
  run.SetButton(run.ports.add_button, kAddShopIdleCaption, kColourTeal);
  if (run.Stopped()) return WorkerOutcome::kStopped;
  return tally.not_found.empty() ? WorkerOutcome::kCompleted : WorkerOutcome::kFailed;
}

}  // namespace qinghe
