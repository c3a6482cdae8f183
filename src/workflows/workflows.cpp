#include "workflows/workflows.h"

#include <unordered_set>
#include <utility>

#include "base/text_helpers.h"
#include "store/settings_store.h"
#include "store/store.h"

#include "workflows/add_shop_worker.h"
#include "workflows/shop_list_refresh.h"
#include "workflows/shop_menu_actions.h"
#include "workflows/update_worker.h"
#include "workflows/workflow_texts.h"

namespace qinghe {
namespace {

bool AskYes(const UiPorts& ui, std::string_view question) {
  return AskBox(ui.observer, std::string(question), MessageKind::kYesNo) == MessageAnswer::kYes;
}

// The ids (trimmed) of `shop_ids` that no stored shop has.
std::vector<std::string> UnmonitoredShops(Store& db, const std::vector<std::string>& shop_ids) {
  std::unordered_set<std::string> stored;
  for (const ShopRecord& shop : db.ListShops().value_or(std::vector<ShopRecord>{})) {
    stored.insert(TrimText(shop.id));
  }
  std::vector<std::string> unknown;
  for (const std::string& id : shop_ids) {
    if (!stored.contains(TrimText(id))) unknown.push_back(id);
  }
  return unknown;
}

// Tells the front whether the worker of `kind` runs; called on the UI thread.
void ShowState(const UiPorts& ui, WorkerKind kind, bool running) {
  Report(ui.observer, RunState{kind, running});
}

}  // namespace

Workflows::Workflows(WorkflowContext context, UiPorts ui, UiPortsFactory worker_ports,
                     WorkflowObserver* observer)
    : context_(std::move(context)),
      ui_(ui),
      worker_ports_(std::move(worker_ports)),
      observer_(observer) {}

Workflows::~Workflows() {
  StopAll();
  WaitAll();
}

Worker& Workflows::WorkerOf(WorkerKind kind) {
  return const_cast<Worker&>(std::as_const(*this).WorkerOf(kind));
}

const Worker& Workflows::WorkerOf(WorkerKind kind) const {
  switch (kind) {
    case WorkerKind::kShopListRefresh:
      return refresh_;
    case WorkerKind::kAddShop:
      return add_shop_;
    case WorkerKind::kUpdate:
      return update_;
    case WorkerKind::kAnalysis:
      break;
  }
  return analysis_;
}

void Workflows::Launch(WorkerKind kind, RunBody body, RunAttendance attendance) {
  std::stop_source stop;
  std::shared_ptr<const UiPorts> ports =
      worker_ports_ ? worker_ports_(stop.get_token()) : std::make_shared<const UiPorts>();
  // Each run works with the context as it was when it started: a setting switched meanwhile
  // (the lighter walk) applies from the next run, and no run reads what the UI thread writes.
  WorkerOf(kind).Start(stop, [this, kind, attendance, context = context_, ports = std::move(ports),
                              body = std::move(body)](const std::stop_token& token) mutable {
    WorkerOutcome outcome = WorkerOutcome::kStopped;
    {
      const WorkerRun run{context, *ports, token, attendance == RunAttendance::kUnattended};
      outcome = body(run);
    }
    if (token.stop_requested()) outcome = WorkerOutcome::kStopped;
    ports.reset();  // the run's ports go with the run, on its own thread
    if (observer_ != nullptr) observer_->OnWorkerEnded(kind, outcome);
  });
}

bool Workflows::IsRunning(WorkerKind kind) const {
  return WorkerOf(kind).IsRunning();
}

bool Workflows::WaitIdle(WorkerKind kind, std::chrono::milliseconds timeout) const {
  return WorkerOf(kind).WaitFor(timeout);
}

void Workflows::StartShopListRefresh() {
  // A refresh still running is stopped by the start of the new one and rebuilds nothing more.
  Launch(WorkerKind::kShopListRefresh, [](const WorkerRun& run) { return RefreshShopList(run); });
}

void Workflows::StopUpdateWorker() {
  StopWorker(update_);
  ShowState(ui_, WorkerKind::kUpdate, false);
}

void Workflows::StopAddShopWorker() {
  StopWorker(add_shop_);
  ShowState(ui_, WorkerKind::kAddShop, false);
}

void Workflows::AddShops(std::vector<std::string> names) {
  if (update_.IsRunning()) {
    if (!AskYes(ui_, kStopUpdateForAddQuestion)) return;
    StopUpdateWorker();
  }
  // The running state is shown before the worker starts, so the worker's own reset at its end
  // can never be overtaken by it.
  ShowState(ui_, WorkerKind::kAddShop, true);
  Launch(WorkerKind::kAddShop,
         [names = std::move(names)](const WorkerRun& run) { return AddShopWorker(run, names); });
}

void Workflows::ImportShops(std::vector<std::string> entries, std::filesystem::path not_found_file,
                            std::shared_ptr<ImportTally> tally) {
  if (update_.IsRunning()) {
    if (!AskYes(ui_, kStopUpdateForAddQuestion)) return;
    StopUpdateWorker();
  }
  ShowState(ui_, WorkerKind::kAddShop, true);
  Launch(WorkerKind::kAddShop,
         [entries = std::move(entries), file = std::move(not_found_file), tally = std::move(tally)](
             const WorkerRun& run) { return ImportShopsWorker(run, entries, file, tally.get()); });
}

void Workflows::OnAddShopButton() {
  if (add_shop_.IsRunning()) {
    StopAddShopWorker();  // the progress bar stays where it was
    return;
  }
  const std::string names = ui_.inputs != nullptr ? ui_.inputs->ShopNames() : "";
  if (names.empty()) {
    AskBox(ui_.observer, std::string(kEnterShopNamesMessage), MessageKind::kOk);
    return;
  }
  AddShops(SplitShopNames(names));
}

void Workflows::StartUpdate(RunAttendance attendance) {
  if (update_.IsRunning()) return;
  if (add_shop_.IsRunning()) {
    if (attendance == RunAttendance::kUnattended) return;
    if (!AskYes(ui_, kStopAddShopQuestion)) return;
    StopAddShopWorker();
  }
  ShowState(ui_, WorkerKind::kUpdate, true);
  // The shops as the list shows them now, taken once: the run goes through them in view order.
  Launch(
      WorkerKind::kUpdate,
      [shops = VisibleShops()](const WorkerRun& run) { return UpdateWorker(run, shops); },
      attendance);
}

void Workflows::SetLightWalk(bool on) {
  context_.light_walk = on;
  if (context_.db != nullptr) context_.db->WriteSetting(kLightWalkSettingKey, on ? "1" : "0");
}

void Workflows::OnUpdateButton() {
  if (update_.IsRunning()) {
    StopUpdateWorker();  // the progress bar stays where it was
    return;
  }
  StartUpdate();
}

std::vector<std::string> Workflows::SetAutoUpdate(const std::vector<std::string>& shop_ids,
                                                  bool on) {
  const std::string_view value = on ? kAutoUpdateOn : kAutoUpdateOff;
  std::vector<std::string> unknown = UnmonitoredShops(*context_.db, shop_ids);
  for (const std::string& id : shop_ids) {
    const std::string trimmed = TrimText(id);
    if (context_.db->SetShopAutoUpdate(value, trimmed)) {
      Report(ui_.observer, ShopAutoUpdateShown{trimmed, std::string(value)});
    }
  }
  return unknown;
}

std::vector<std::string> Workflows::DeleteShops(const std::vector<std::string>& shop_ids) {
  if (update_.IsRunning()) {
    if (!AskYes(ui_, kStopUpdateQuestion)) return {};
    StopUpdateWorker();
  }
  std::vector<std::string> unknown = UnmonitoredShops(*context_.db, shop_ids);
  for (const std::string& id : shop_ids) context_.db->DeleteShopRecord(TrimText(id));
  StartShopListRefresh();
  return unknown;
}

void Workflows::OnRefreshListButton() {
  if (update_.IsRunning()) {
    if (!AskYes(ui_, kStopUpdateQuestion)) return;
    StopUpdateWorker();
  }
  if (add_shop_.IsRunning()) {
    if (!AskYes(ui_, kStopAddShopQuestion)) return;
    StopAddShopWorker();
  }
  StartShopListRefresh();
}

void Workflows::CheckAllShops() {
  Report(ui_.observer, ShopChecksSet{true});
}

void Workflows::UncheckAllShops() {
  Report(ui_.observer, ShopChecksSet{false});
}

std::vector<ShopEntry> Workflows::VisibleShops() const {
  return ui_.inputs != nullptr ? ui_.inputs->VisibleShops() : std::vector<ShopEntry>{};
}

void Workflows::SetAutoUpdateOfChecked(std::string_view value) {
  SetAutoUpdateOfCheckedRows(*context_.db, VisibleShops(), ui_.observer, value);
}

void Workflows::EnableAutoUpdateOfChecked() {
  SetAutoUpdateOfChecked(kAutoUpdateOn);
}

void Workflows::DisableAutoUpdateOfChecked() {
  SetAutoUpdateOfChecked(kAutoUpdateOff);
}

void Workflows::DeleteCheckedShops() {
  if (update_.IsRunning()) {
    if (!AskYes(ui_, kStopUpdateQuestion)) return;
    StopUpdateWorker();
  }
  DeleteCheckedRows(*context_.db, VisibleShops(), ui_.observer);
  StartShopListRefresh();
}

void Workflows::StartAnalysis(AnalysisOptions options) {
  // What the options leave open is read from the analysis tab's chooser and date boxes now.
  if (!options.shop_id && ui_.inputs != nullptr) {
    options.shop_id = ui_.inputs->SelectedShopId().value_or("0");
  }
  if (!options.range && ui_.inputs != nullptr) options.range = ui_.inputs->AnalysisDates();
  // Starting the new load stops the previous one, without asking.
  Launch(WorkerKind::kAnalysis,
         [options](const WorkerRun& run) { return AnalysisWorker(run, options); });
}

void Workflows::StopAll() {
  for (Worker* worker : {&refresh_, &add_shop_, &update_, &analysis_}) StopWorker(*worker);
}

void Workflows::WaitAll() {
  for (Worker* worker : {&refresh_, &add_shop_, &update_, &analysis_}) worker->Join();
}

}  // namespace qinghe
