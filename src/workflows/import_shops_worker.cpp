#include "workflows/import_shops_worker.h"

#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "market/shop_input.h"
#include "market/shop_search.h"
#include "store/store.h"
#include "workflows/workflow_texts.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;

// The seller ids of the monitored shops by name.
std::unordered_map<std::string, std::string> MonitoredNames(Store& db) {
  std::unordered_map<std::string, std::string> names;
  if (const auto shops = db.ListShops()) {
    for (const ShopRecord& shop : *shops) names.emplace(shop.name, shop.id);
  }
  return names;
}

// The seller id an entry names without asking the marketplace: a monitored shop's name, or a
// link carrying a seller id the store holds. Empty otherwise.
std::string KnownSellerId(Store& db, const std::unordered_map<std::string, std::string>& monitored,
                          const ShopInput& input) {
  if (input.kind == ShopInputKind::kName) {
    const auto found = monitored.find(input.text);
    return found == monitored.end() ? std::string() : found->second;
  }
  if (input.kind == ShopInputKind::kSellerLink && db.ShopAutoUpdate(input.seller_id)) {
    return input.seller_id;
  }
  return {};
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
  run.SetMaximum(ProgressBar::kShops, n);
  run.SetPosition(ProgressBar::kShops, 0);

  const MarketContext market = run.Market();
  std::unordered_map<std::string, std::string> monitored = MonitoredNames(*market.db);
  // The seller ids this import has counted: a shop named by several entries (its name, its
  // link, a link of one of its items) counts once.
  std::unordered_set<std::string> counted;
  ImportTally tally;
  bool asked = false;
  for (int i = 1; i <= n && !run.Stopped(); ++i) {
    const std::string& entry = entries[static_cast<std::size_t>(i - 1)];
    run.SetPosition(ProgressBar::kShops, i);
    run.Log(std::string(kImportProgressLog) + std::to_string(i) + "/" + std::to_string(n) + "：" +
            entry);
    const ShopInput input = ParseShopInput(entry);
    AddLineOutcome outcome;
    outcome.seller_id = KnownSellerId(*market.db, monitored, input);
    if (!outcome.seller_id.empty()) {
      outcome.result = AddLineResult::kAlreadyMonitored;
      if (!counted.contains(outcome.seller_id)) {
        run.Log("[" + entry + "]" + std::string(kImportAlreadyLog));
      }
    } else {
      // The requests of a long list keep the marketplace's pace; a bad link asks nothing.
      if (input.kind != ShopInputKind::kBadLink) {
        if (asked && !PaceWait(market)) break;
        asked = true;
      }
      outcome = AddShopFromLine(market, entry);
      // A stop within the entry: a shop stored before it still counts; nothing else does.
      if (run.Stopped() && outcome.result != AddLineResult::kAdded) break;
    }
    if (outcome.result == AddLineResult::kNotFound) {
      tally.not_found.push_back(entry);
    } else if (!counted.insert(outcome.seller_id).second) {
      run.Log("[" + entry + "]" + std::string(kImportDuplicateLog));
    } else if (outcome.result == AddLineResult::kAdded) {
      ++tally.added;
      monitored.emplace(outcome.name, outcome.seller_id);
    } else {
      ++tally.already_monitored;
    }
  }
  const bool stopped = run.Stopped();
  // The summary is the user's record of what happened, also after a stop.
  if (stopped) run.Log(kImportStoppedLog);
  run.Log(ImportSummaryText(tally));
  WriteNotFound(run, tally.not_found, not_found_file);
  if (tally_out != nullptr) *tally_out = tally;
  if (stopped) return WorkerOutcome::kStopped;

  run.SetPositionToMaximum(ProgressBar::kShops);
  run.ReportState(WorkerKind::kAddShop, false);
  if (run.Stopped()) return WorkerOutcome::kStopped;
  return tally.not_found.empty() ? WorkerOutcome::kCompleted : WorkerOutcome::kFailed;
}

}  // namespace qinghe
