/*
 * Runs one invocation of qinghe-cli. RunQingheCli strips the alert options, hands the notify and
 * store commands to their own runners, and parses the rest. It settles help, a bad --market and
 * restore before any store is opened, then reads the cookie file and the proxy and runs a CliApp,
 * either directly or inside the embedded browser. CliApp::Run opens the store, builds the
 * WorkflowContext and the Workflows, and calls one Run* method per command. It then stops and
 * joins every worker. Interrupt, called from the signal thread, requests a stop on interrupt_ and
 * stops the workflows; each worker's outcome lands in its own atomic slot through OnWorkerEnded.
 */
#include "cli/cli_app.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <utility>

#include "base/clock.h"
#include "base/date_time.h"
#include "base/text_helpers.h"
#include "cli/cli_notify.h"
#include "cli/cli_store_copy.h"
#include "cli/signal_watch.h"
#include "data/shop_list_file.h"
#include "market/cookie_file.h"
#include "market/endpoints.h"
#include "market/mtop_get.h"
#include "notify/proxy_secret.h"
#include "notify/secret_store.h"
#include "pgstore/store_location.h"
#include "report/history_tables.h"
#include "store/data_folder.h"
#include "store/empty_store.h"
#include "store/item_history_store.h"
#include "store/item_trends_store.h"
#include "store/store_backup.h"
#include "store/store_file.h"
#include "web/http_transport.h"
#include "workflows/run_reporter.h"
#include "workflows/shop_worker.h"

namespace qinghe {
namespace {

// Twelve column titles for the shops command; PrintTable takes cells 1 to 12 of each shop row, so
// this list and the screen's row layout must change together.
constexpr const char* kShopHeader[] = {"店铺名称",    "发货地",   "添加时总销量", "店铺id",
                                       "图片地址",    "新品数量", "今日上新",     "昨日上新",
                                       "最近7日上新", "是否更新", "添加监控时间", "上次刷新时间"};
// Fifteen titles for the items command, read the same way: cells 1 to 15 of each item row.
constexpr const char* kItemHeader[] = {"宝贝id",      "宝贝标题",    "店铺名称",     "原价",
                                       "促销价",      "销量",        "评价",         "收藏",
                                       "距离今天",    "上架时间",    "上次刷新时间", "图片地址",
                                       "7日销量变化", "7日收藏变化", "7日评价变化"};

// Printed with kExitUsage when --browser is combined with a socks5 proxy that names a user.
constexpr const char* kSocksUserWithBrowserText =
    "内置浏览器（--browser）不支持需要用户名和密码的 socks5 代理；请改用 http 代理或直接连接";

// csv and json are chosen by name; any other format falls through to tab-separated text.
void PrintExportTable(std::FILE* out, ExportFormat format, const ExportTable& table) {
  const std::string text = format == ExportFormat::kCsv    ? FormatCsv(table)
                           : format == ExportFormat::kJson ? FormatJson(table)
                                                           : FormatTsv(table);
  std::fwrite(text.data(), 1, text.size(), out);
  // Flushed at once, so the table is written before any later message on stderr.
  std::fflush(out);
}

// Columns 1 to N of each row (N titles), header first, in the chosen format. The cells are
// moved out of `rows`, so a long list is not held twice.
template <std::size_t N, typename Rows, typename CellsOf>
void PrintTable(std::FILE* out, ExportFormat format, const char* const (&header)[N], Rows rows,
                CellsOf cells_of) {
  ExportTable table;
  table.header.assign(std::begin(header), std::end(header));
  // One reserve for all rows, so a long list is not reallocated while it is copied over.
  table.rows.reserve(rows.size());
  for (auto& row : rows) {
    ConsoleScreen::Cells& cells = cells_of(row);
    table.rows.emplace_back(std::make_move_iterator(cells.begin() + 1),
                            std::make_move_iterator(cells.begin() + 1 + N));
  }
  // The moved-from rows are freed before formatting, so their empty shells are not kept while the
  // text is built.
  rows = {};
  PrintExportTable(out, format, table);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Binary mode keeps the file's bytes, line endings included, unchanged for the parser.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // bad() catches a read error part-way through; an empty file still gives an empty string, which
  // goes on to the parser.
  if (in.bad()) return std::nullopt;
  return text.str();
}

// The cookies of --cookies-file, or nothing after a message naming the file and the fault.
std::optional<std::vector<BrowserCookie>> ReadCookiesFile(const std::string& path, std::FILE* err) {
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) {
    std::fprintf(err, "qinghe-cli: 无法读取 cookie 文件 %s\n", path.c_str());
    return std::nullopt;
  }
  std::string why;
  // On failure ParseCookieFile leaves its reason in `why`, and no cookie at all is used.
  std::optional<std::vector<BrowserCookie>> cookies = ParseCookieFile(*text, &why);
  if (!cookies) {
    std::fprintf(err, "qinghe-cli: cookie 文件 %s 格式不对：%s，未导入任何 cookie\n", path.c_str(),
                 why.c_str());
  }
  return cookies;
}

// Cookie text carries no domain: in the browser such cookies go to the mobile site's host and,
// for a named host, every host below it (the gateway, the pages and the search all are).
std::vector<BrowserCookie> WithDomains(std::vector<BrowserCookie> cookies,
                                       const Endpoints& endpoints) {
  const std::string host = endpoints.MobileSiteHost();
  const bool named = host.find_first_not_of("0123456789.") != std::string::npos &&
                     host.find(':') == std::string::npos && host != "localhost";
  for (BrowserCookie& cookie : cookies) {
    // A cookie that already names a domain is kept as it is.
    if (!cookie.domain.empty()) continue;
    cookie.domain = named ? "." + host : host;
    cookie.host_only = !named;
  }
  return cookies;
}

std::string BrowserProfileFolder(const CliOptions& options) {
  // --profile wins. Otherwise the profile lives under the data folder. An empty string, returned
  // when there is no data folder, is reported by RunQingheCli.
  if (!options.profile_dir.empty()) return options.profile_dir;
  const std::optional<std::filesystem::path> folder =
      DataFolder(std::filesystem::path(options.data_dir));
  return folder ? (*folder / std::string(kBrowserProfileFolder)).string() : std::string();
}

// The proxy of --proxy with its password: the one written in the address or, for a user
// without one, the one kept in the secret file beside sj.db. Nothing after a message when the
// password is needed but cannot be read.
std::optional<ProxyAddress> ProxyOf(const CliOptions& options, std::FILE* err) {
  // The proxy is returned unchanged when it does not parse, has no user, or already carries a
  // password in the address.
  std::optional<ProxyAddress> proxy = ParseProxyAddress(options.proxy, nullptr);
  if (!proxy || proxy->user.empty() || !proxy->password.empty()) return proxy;
  const std::optional<std::filesystem::path> folder =
      DataFolder(std::filesystem::path(options.data_dir));
  // Without a data folder, the proxy goes on with its user and no password.
  if (!folder) return proxy;
  FileSecretStore secrets(*folder / std::string(kSecretFileName));
  // FillProxyPassword returns an empty string on success and a reason otherwise.
  const std::string problem = FillProxyPassword(*proxy, secrets);
  if (!problem.empty()) {
    std::fprintf(err, "qinghe-cli: 代理 %s 的密码读不到：%s\n", proxy->Shown().c_str(),
                 problem.c_str());
    return std::nullopt;
  }
  return proxy;
}

// kFailed, and any value not listed, ends in kExitFailure.
int ExitStatusOf(WorkerOutcome outcome) {
  switch (outcome) {
    case WorkerOutcome::kCompleted:
      return kExitSuccess;
    case WorkerOutcome::kLoginNeeded:
      return kExitLoginNeeded;
    case WorkerOutcome::kVerificationNeeded:
      return kExitVerificationNeeded;
    case WorkerOutcome::kStopped:
      return kExitInterrupted;
    case WorkerOutcome::kFailed:
      break;
  }
  return kExitFailure;
}

std::size_t IndexOf(WorkerKind kind) {
  // Each WorkerKind value is used directly as an index into outcomes_, which has four slots.
  return static_cast<std::size_t>(kind);
}

}  // namespace

CliApp::CliApp(CliOptions options, std::FILE* out, std::FILE* err)
    : options_(std::move(options)), out_(out), err_(err), screen_(err) {
  // Every kind starts as completed, so a kind whose worker never ran reads as success.
  for (auto& outcome : outcomes_) outcome.store(WorkerOutcome::kCompleted);
}

CliApp::~CliApp() {
  // Moved out under the lock, so Interrupt, which takes the same mutex, sees either the live
  // Workflows or null and never one being destroyed. The destruction itself runs outside the lock.
  std::unique_ptr<Workflows> workflows;
  {
    std::lock_guard lock(workflows_mutex_);
    workflows = std::move(workflows_);
  }
  workflows.reset();  // stops and joins every worker before the store closes
  db_.Close();
}

void CliApp::OnWorkerEnded(WorkerKind kind, WorkerOutcome outcome) {
  // Called from worker threads; the atomic store lets the main thread read the outcome without a
  // lock.
  outcomes_[IndexOf(kind)].store(outcome);
}

WorkerOutcome CliApp::LastOutcome(WorkerKind kind) const {
  return outcomes_[IndexOf(kind)].load();
}

void CliApp::Interrupt() {
  // Under the screen's lock, so no event of a worker has any effect after this returns.
  screen_.StopUnderLock([this] {
    // The stop is requested first, so WaitFor also catches a worker that starts after this point.
    interrupt_.request_stop();
    std::lock_guard lock(workflows_mutex_);
    if (workflows_) workflows_->StopAll();
  });
}

bool CliApp::WaitFor(WorkerKind kind) {
  for (;;) {
    // A worker started just after Ctrl-C came missed that stop: it is stopped here.
    if (Interrupted()) workflows_->StopAll();
    // Polling in 200 ms slices lets a stop requested meanwhile be seen within that time.
    if (workflows_->WaitIdle(kind, std::chrono::milliseconds(200))) break;
  }
  // False after a Ctrl-C even when the worker ended on its own.
  return !Interrupted();
}

bool CliApp::LoadCookies() {
  // Always true; with no cookie file the session keeps whatever it has.
  if (!cookies_.empty()) session_.SetSessionCookies(CookieTextOf(cookies_));
  return true;
}

bool CliApp::PrepareLogin() {
  if (!LoadCookies()) return false;
  // The token is fetched only when the session has none. The fetch uses the context's endpoints,
  // timeout, CA file and transport, and it stops on Ctrl-C.
  if (session_.MtopToken().empty()) {
    const WorkflowContext& c = workflows_->Context();
    FetchMtopToken(session_, c.endpoints, interrupt_.get_token(), c.timeout_seconds,
                   c.extra_ca_file, c.transport);
  }
  return true;
}

bool CliApp::RefreshShopList() {
  workflows_->StartShopListRefresh();
  return WaitFor(WorkerKind::kShopListRefresh);
}

bool CliApp::ReportUnknownShops(const std::vector<std::string>& unknown) {
  for (const std::string& id : unknown) {
    std::fprintf(err_, "qinghe-cli: 未找到店铺id：%s\n", id.c_str());
  }
  // Every unknown id is printed first; true only when the list is empty.
  return unknown.empty();
}

int CliApp::Run() {
  WorkflowContext context;
  context.endpoints = Endpoints::ForMarket(options_.market);
  context.session = &session_;
  context.db = &db_;
  if (options_.pace_ms) context.pacing = std::chrono::milliseconds(*options_.pace_ms);
  if (options_.backoff_ms) {
    context.backoff_base = std::chrono::milliseconds(*options_.backoff_ms);
  }
  if (options_.timeout_ms) {
    // The request routines take whole seconds; a shorter limit rounds up to one second.
    context.timeout_seconds = static_cast<int>((*options_.timeout_ms + 999) / 1000);
    // Worked example: 1500 ms gives (1500+999)/1000 = 2 s. A limit of 0 ms divides to 0, which
    // this line raises to one second.
    if (context.timeout_seconds == 0) context.timeout_seconds = 1;
  }

  const std::optional<std::filesystem::path> folder =
      DataFolder(std::filesystem::path(options_.data_dir));
  if (!folder) {
    std::fprintf(err_, "qinghe-cli: 数据文件夹不可用\n");
    return kExitFailure;
  }
  std::string store_error;
  // --store names a server or a store file; without it the data folder's sj.db. A server that
  // stops answering never holds the program past Ctrl-C or SIGTERM.
  const std::filesystem::path store_file(options_.store);
  // With no --store, or with a server address, OpenChosenStore decides (sj.db in the data folder
  // by default) and can be stopped by Ctrl-C. A plain file path is opened directly and leaves
  // store_error empty.
  const bool open =
      options_.store.empty() || IsServerStore(options_.store)
          ? OpenChosenStore(db_, options_.store, *folder, &store_error, interrupt_.get_token())
          : OpenLocalStore(db_.UseFile(), store_file);
  // A local file that failed without a reason gets one from StoreOpenProblem.
  if (!open && store_error.empty() && !options_.store.empty() && !IsServerStore(options_.store)) {
    store_error = StoreOpenProblem(store_file);
  }
  screen_.WriteLogLine(open ? "本地数据库连接成功" : "本地数据库连接失败");
  if (!open) {
    // The file or the server, and the reason in SQLite's or libpq's words.
    if (!store_error.empty()) std::fprintf(err_, "qinghe-cli: %s\n", store_error.c_str());
    return kExitFailure;
  }
  // A read-only store only warns; the command still runs.
  if (StoreIsReadOnly(db_)) {
    std::fprintf(err_, "qinghe-cli: %s: 只能读取，新的数据不会保存\n", StoreFileName(db_).c_str());
  }
  // Prepared now, before any worker writes, so the run's items count as new to every alert
  // channel.
  if (alerts_ != nullptr) alerts_->Prepare(db_, *folder);
  ApplyStoredSettings(context);
  // --light-walk can only switch light walking on over the stored settings, never off.
  if (options_.light_walk) context.light_walk = true;
  if (browser_ != nullptr) {
    // The browser's transport replaces the direct one, and the browser is given the endpoints'
    // User-Agent.
    context.transport = &browser_->transport;
    if (browser_->set_user_agent) browser_->set_user_agent(context.endpoints.user_agent);
  }
  if (proxy_) {
    // The proxy wraps whatever transport is current, either the browser's or the unset default.
    proxied_ = std::make_unique<ProxiedTransport>(*proxy_, context.transport);
    context.transport = proxied_.get();
    // Pictures keep the direct transport, through the same proxy.
    picture_proxied_ = std::make_unique<ProxiedTransport>(*proxy_);
    context.picture_transport = picture_proxied_.get();
    screen_.WriteLogLine(std::string(kUsingProxyText) + proxy_->Shown());
  }
  std::vector<std::string> route_problems;
  context.routes = MakeRouteBook(options_.route, *folder, &route_problems);
  for (const std::string& problem : route_problems) screen_.WriteLogLine(problem);
  // The key comes from the session, the store or --app-key; it is logged only when it differs from
  // the default.
  const std::string app_key = ChooseAppKey(session_, db_, options_.app_key);
  if (app_key != kDefaultAppKey) screen_.WriteLogLine("使用应用密钥" + app_key);

  // Kept as a member because Workflows holds a reference to these ports for its whole life.
  main_ports_ = screen_.MakeMainPorts();
  {
    std::lock_guard lock(workflows_mutex_);
    // Built under the mutex so Interrupt never sees a half-made pointer. The factory gives each
    // worker ports bound to that worker's stop token.
    workflows_ = std::make_unique<Workflows>(
        std::move(context), *main_ports_,
        [this](std::stop_token stop) { return screen_.MakePorts(std::move(stop)); },
        static_cast<WorkflowObserver*>(this));
  }
  // A Ctrl-C during the store opening ends the run here, before any command starts.
  if (Interrupted()) return kExitInterrupted;

  int status = kExitSuccess;
  switch (options_.command) {
    case CliCommand::kAdd:
      status = RunAdd();
      break;
    case CliCommand::kUpdate:
      status = RunUpdate();
      break;
    case CliCommand::kShops:
      status = RunShops();
      break;
    case CliCommand::kItems:
      status = RunItems();
      break;
    case CliCommand::kHistory:
      status = RunHistory();
      break;
    case CliCommand::kTop:
      status = RunTop();
      break;
    case CliCommand::kAuto:
      status = RunAuto();
      break;
    case CliCommand::kDelete:
      status = RunDelete();
      break;
    case CliCommand::kWorker:
      status = RunWorker();
      break;
    case CliCommand::kBackup:
      status = RunBackup();
      break;
    case CliCommand::kRestore:
    // Restore and help are handled by RunQingheCli before any CliApp exists, so nothing runs for
    // them here.
    case CliCommand::kHelp:
      break;
  }
  // Stops any worker still running and joins all of them. An interrupt overrides the command's own
  // status.
  workflows_->StopAll();
  workflows_->WaitAll();
  return Interrupted() ? kExitInterrupted : status;
}

int CliApp::RunAdd() {
  // Adding shops needs only the cookies, not the token.
  if (!LoadCookies()) return kExitFailure;
  if (!options_.from_file.empty()) return RunImport();
  workflows_->AddShops(options_.args);
  if (!WaitFor(WorkerKind::kAddShop)) return kExitInterrupted;
  // Any outcome but completed, a login demand included, gives plain failure.
  return LastOutcome(WorkerKind::kAddShop) == WorkerOutcome::kCompleted ? kExitSuccess
                                                                        : kExitFailure;
}

int CliApp::RunImport() {
  const std::filesystem::path file(options_.from_file);
  // A non-empty error means the list is not used at all.
  const ShopListFile list = ReadShopListFile(file);
  if (!list.error.empty()) {
    std::fprintf(err_, "qinghe-cli: %s\n", list.error.c_str());
    return kExitFailure;
  }
  // Shared with the import worker, so the counts are still readable after an interrupt.
  auto tally = std::make_shared<ImportTally>();
  workflows_->ImportShops(list.entries, NotFoundFileOf(file), tally);
  if (!WaitFor(WorkerKind::kAddShop)) {
    // The log is closed once Ctrl-C came: the summary of what was done goes out here.
    std::fprintf(err_, "%s\n%s\n", std::string(kImportStoppedLog).c_str(),
                 ImportSummaryText(*tally).c_str());
    return kExitInterrupted;
  }
  return LastOutcome(WorkerKind::kAddShop) == WorkerOutcome::kCompleted ? kExitSuccess
                                                                        : kExitFailure;
}

int CliApp::RunUpdate() {
  if (!PrepareLogin()) return kExitFailure;
  // The shop list is refreshed before updating; an interrupt before or during that refresh ends
  // the command as interrupted.
  if (Interrupted() || !RefreshShopList()) return kExitInterrupted;
  workflows_->StartUpdate();
  if (!WaitFor(WorkerKind::kUpdate)) return kExitInterrupted;
  return ExitStatusOf(LastOutcome(WorkerKind::kUpdate));
}

int CliApp::RunShops() {
  if (!RefreshShopList()) return kExitInterrupted;
  // A shop table that could not be read is no empty list.
  if (const int status = ExitStatusOf(LastOutcome(WorkerKind::kShopListRefresh));
      status != kExitSuccess) {
    return status;
  }
  // TakeShopRows moves the rows out of the screen, so printing does not copy them.
  PrintTable(out_, options_.format, kShopHeader, screen_.TakeShopRows(),
             [](ConsoleScreen::ShopRow& row) -> ConsoleScreen::Cells& { return row.cells; });
  return kExitSuccess;
}

int CliApp::RunItems() {
  // A login is needed only when details are refreshed; a plain analysis reads the store.
  if (options_.refresh_details && !PrepareLogin()) return kExitFailure;
  if (Interrupted()) return kExitInterrupted;
  const DateTime now = SystemClock().Now();
  DateRange range;
  // The range covers whole days: the start date from 00:00:00 to the end date at 23:59:59. Without
  // dates it runs from 30 days ago up to now.
  range.start = options_.from_date.empty() ? FullTimestamp(now.AddDays(-30))
                                           : options_.from_date + " 00:00:00";
  range.end = options_.to_date.empty() ? FullTimestamp(now) : options_.to_date + " 23:59:59";
  AnalysisOptions analysis;
  analysis.refresh_details = options_.refresh_details;
  analysis.shop_id = options_.shop_id;
  analysis.range = range;
  workflows_->StartAnalysis(analysis);
  if (!WaitFor(WorkerKind::kAnalysis)) return kExitInterrupted;
  // The rows are printed even after a failed analysis; the exit status then reports the failure.
  PrintTable(out_, options_.format, kItemHeader, screen_.TakeItemRows(),
             [](ConsoleScreen::Cells& row) -> ConsoleScreen::Cells& { return row; });
  return ExitStatusOf(LastOutcome(WorkerKind::kAnalysis));
}

int CliApp::RunHistory() {
  // Read straight from the store, with no worker and no login.
  const std::vector<ItemReading> readings = db_.ItemHistory(options_.args.at(0));
  PrintExportTable(out_, options_.format, ItemHistoryTable(readings));
  return kExitSuccess;
}

int CliApp::RunTop() {
  const DateTime now = SystemClock().Now();
  HotItemQuery query;
  // The range runs top_days back from now. A shop id of "0" leaves the query open to every shop.
  query.first_seen_from = FullTimestamp(now.AddDays(-static_cast<double>(options_.top_days)));
  query.first_seen_to = FullTimestamp(now);
  if (options_.shop_id != "0") query.shop_ids = {options_.shop_id};
  // An unknown --by name falls back to the favourites metric.
  query.metric = GainMetricNamed(options_.top_by).value_or(GainMetric::kFavs);
  query.limit = static_cast<std::size_t>(options_.top_limit);
  PrintExportTable(out_, options_.format, HotItemsTable(db_.HotNewItems(query), query.metric));
  return kExitSuccess;
}

int CliApp::RunAuto() {
  const std::vector<std::string> unknown =
      workflows_->SetAutoUpdate(options_.args, options_.auto_on);
  if (Interrupted()) return kExitInterrupted;
  return ReportUnknownShops(unknown) ? kExitSuccess : kExitFailure;
}

int CliApp::RunDelete() {
  const std::vector<std::string> unknown = workflows_->DeleteShops(options_.args);
  // Deleting starts a shop-list refresh, which is waited for before unknown ids are reported.
  if (!WaitFor(WorkerKind::kShopListRefresh)) return kExitInterrupted;
  return ReportUnknownShops(unknown) ? kExitSuccess : kExitFailure;
}

int CliApp::RunWorker() {
  if (!PrepareLogin()) return kExitFailure;
  // These ports are bound to the run's interrupt token, so Ctrl-C also stops the worker loop.
  const std::shared_ptr<const UiPorts> ports = screen_.MakePorts(interrupt_.get_token());
  ShopWorkerOptions worker;
  worker.owner = WorkerOwnerName();
  worker.batch = static_cast<int>(options_.batch);
  worker.lease_seconds = static_cast<int>(options_.lease_seconds);
  worker.idle_wait = std::chrono::milliseconds(options_.idle_ms);
  worker.pause = std::chrono::milliseconds(options_.pause_ms);
  worker.once = options_.once;
  worker.active_hours = options_.active_hours;
  // Alerts go out after each batch, so a long worker run reports new items as it goes, not only at
  // the end.
  if (alerts_ != nullptr) worker.after_batch = [this] { alerts_->Submit(); };
  RunReporter events(ports->observer, ports->observer, interrupt_.get_token());
  const ShopWorkerResult result = RunShopWorker(
      MakeMarketContext(workflows_->Context(), &events, interrupt_.get_token()), worker);
  switch (result.end) {
    case ShopWorkerResult::End::kStopped:
      return kExitInterrupted;
    case ShopWorkerResult::End::kNothingDue:
      return kExitSuccess;
    case ShopWorkerResult::End::kRefused:
      // A refusal keeps the login and verification exit statuses apart from plain failure.
      return result.refusal == MarketStatus::kLoginNeeded          ? kExitLoginNeeded
             : result.refusal == MarketStatus::kVerificationNeeded ? kExitVerificationNeeded
                                                                   : kExitFailure;
    case ShopWorkerResult::End::kStoreFailed:
      break;
  }
  return kExitFailure;
}

int CliApp::RunBackup() {
  const std::string& target = options_.args.at(0);
  // The backup can be stopped by Ctrl-C through the interrupt token.
  const StoreFileResult result = BackupStore(db_, target, interrupt_.get_token());
  if (!result.ok) {
    std::fprintf(err_, "qinghe-cli: %s%s\n", kBackupFailedText, result.reason.c_str());
    return kExitFailure;
  }
  screen_.WriteLogLine(kBackupDoneText + target);
  return kExitSuccess;
}

namespace {

// Replaces sj.db of the data folder by the file; runs without opening the store, which the
// restore must find closed.
int RunRestore(const CliOptions& options, std::FILE* err) {
  // Refused for a server store before the data folder is looked up.
  if (IsServerStore(options.store)) {
    std::fprintf(err, "qinghe-cli: %s%s\n", kRestoreRefusedText, kBackupServerStoreText);
    return kExitFailure;
  }
  const std::optional<std::filesystem::path> folder =
      DataFolder(std::filesystem::path(options.data_dir));
  if (!folder) {
    std::fprintf(err, "qinghe-cli: 数据文件夹不可用\n");
    return kExitFailure;
  }
  const std::filesystem::path store = *folder / "sj.db";
  const StoreFileResult result = RestoreStore(options.args.at(0), store);
  if (!result.ok) {
    std::fprintf(err, "qinghe-cli: %s%s\n", kRestoreRefusedText, result.reason.c_str());
    return kExitFailure;
  }
  std::fprintf(err, "%s%s\n", kRestoreDoneText, BeforeRestorePath(store).string().c_str());
  return kExitSuccess;
}

}  // namespace

int RunQingheCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                 const BrowserRunner& browser_runner) {
  // The alert options and the notify command are handled apart (cli_notify.h).
  std::vector<std::string> cli_args = args;
  std::string notify_error;
  const std::optional<NotifyCliOptions> notify = TakeNotifyOptions(cli_args, &notify_error);
  if (!notify) {
    std::fprintf(err, "qinghe-cli: %s\n\n%s", notify_error.c_str(), CliUsageText());
    return kExitUsage;
  }
  // The notify and store commands are routed before ParseCliOptions, which does not handle them.
  if (IsNotifyCommand(cli_args)) return RunNotifyCommand(cli_args, *notify, out, err);
  if (IsStoreCommand(cli_args)) return RunStoreCommand(cli_args, out, err);

  const CliParse parse = ParseCliOptions(cli_args);
  if (!parse.options) {
    std::fprintf(err, "qinghe-cli: %s\n\n%s", parse.error.c_str(), CliUsageText());
    return kExitUsage;
  }
  if (parse.options->command == CliCommand::kHelp) {
    std::fputs(CliUsageText(), out);
    return kExitSuccess;
  }
  if (!parse.options->market.empty() && !IsHttpUrl(parse.options->market)) {
    std::fprintf(err, "qinghe-cli: --market needs an http or https address\n\n%s", CliUsageText());
    return kExitUsage;
  }

  // Restore is dispatched before --now, the cookie file and the proxy are read, and no store is
  // opened.
  if (parse.options->command == CliCommand::kRestore) return RunRestore(*parse.options, err);

  // FixClock pins the date and time for the whole process, the workers' timestamps included.
  if (!parse.options->now.empty()) DateTime::FixClock(DateTime::Parse(parse.options->now));
  const CliOptions& options = *parse.options;
  const Endpoints endpoints = Endpoints::ForMarket(options.market);
  std::vector<BrowserCookie> cookies;
  if (!options.cookies_file.empty()) {
    std::optional<std::vector<BrowserCookie>> read = ReadCookiesFile(options.cookies_file, err);
    // The message is already printed; a bad cookie file counts as a usage error.
    if (!read) return kExitUsage;
    cookies = std::move(*read);
  }
  // browser_runner is empty in a build without the window part.
  if (options.browser && !browser_runner) {
    std::fprintf(err,
                 "qinghe-cli: --browser 需要内置浏览器，而这个 qinghe-cli 构建时没有窗口部分"
                 "（Qt WebEngine）；请使用带窗口的构建，或去掉 --browser 直接连接\n");
    return kExitUsage;
  }

  std::optional<ProxyAddress> proxy;
  if (!options.proxy.empty()) {
    proxy = ProxyOf(options, err);
    if (!proxy) return kExitFailure;
    // Chromium answers no SOCKS proxy's request for credentials.
    if (options.browser && proxy->scheme == "socks5" && !proxy->user.empty()) {
      std::fprintf(err, "qinghe-cli: %s\n", kSocksUserWithBrowserText);
      return kExitUsage;
    }
  }

  // Shared by both paths; in a --browser run the runner calls it on a thread of its own.
  const auto run = [&](BrowserSession* browser) {
    CliApp app(options, out, err);
    if (proxy) app.UseProxy(*proxy);
    app.SetCookies(cookies);
    app.UseBrowser(browser);
    // Before any other thread of this run starts, so only the watching thread receives Ctrl-C.
    SignalWatch signals([&app](int) { app.Interrupt(); });
    // Declared after the app: its senders use the app's store, so they end first.
    std::optional<UpdateAlerts> alerts;
    // Only update and worker runs send alerts.
    if (options.command == CliCommand::kUpdate || options.command == CliCommand::kWorker) {
      alerts.emplace(*notify, options.market, err);
      app.SetAlerts(&*alerts);
    }
    int status = app.Run();
    // After the run's store writes. A Ctrl-C leaves the alerts to the next run; an alert that
    // failed makes a run that otherwise succeeded end with 1.
    if (alerts && status != kExitInterrupted && !alerts->SendAndWait() && status == kExitSuccess) {
      status = kExitFailure;
    }
    return status;
  };
  if (!options.browser) return run(nullptr);

  BrowserRunRequest request;
  request.profile_dir = BrowserProfileFolder(options);
  if (request.profile_dir.empty()) {
    std::fprintf(err, "qinghe-cli: 数据文件夹不可用，请用 --profile 指定浏览器配置文件夹\n");
    return kExitFailure;
  }
  request.page_origin = endpoints.h5_pages + "/";
  request.user_agent = endpoints.user_agent;
  // The browser profile gets the cookies with domains filled in, while the app's session gets the
  // same cookies as text through SetCookies.
  request.import_cookies = WithDomains(cookies, endpoints);
  request.proxy = proxy;
  // The status returned is the run's status, given back once the browser has closed.
  return browser_runner(request, [&](BrowserSession& browser) { return run(&browser); });
}

}  // namespace qinghe
