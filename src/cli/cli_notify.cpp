#include "cli/cli_notify.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/clock.h"
#include "base/date_time.h"
#include "market/endpoints.h"
#include "notify/channel_kinds.h"
#include "notify/notify_dispatcher.h"
#include "notify/notify_jobs.h"
#include "notify/notify_settings.h"
#include "pgstore/store_location.h"
#include "store/alert_ledger.h"
#include "store/chosen_store.h"
#include "store/data_folder.h"
#include "store/store.h"

namespace qinghe {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsageError = 2;

struct GlobalOptions {
  std::string data_dir;
  std::string market;
  std::string store;
  std::vector<std::string> words;  // the command and its arguments
};

// Every global option of qinghe-cli but -h/--help takes a value, as the next argument or after
// "=", so the command word is found without knowing each option's name.
GlobalOptions SplitGlobalOptions(const std::vector<std::string>& args) {
  GlobalOptions out;
  std::size_t i = 0;
  while (i < args.size() && args[i].starts_with("-")) {
    const std::string& a = args[i];
    const std::size_t equals = a.find('=');
    std::string name = a.substr(0, equals);
    std::string value;
    if (equals != std::string::npos) {
      value = a.substr(equals + 1);
      ++i;
    } else if (a == "-h" || a == "--help") {
      ++i;
    } else {
      value = i + 1 < args.size() ? args[i + 1] : std::string();
      i += 2;
    }
    if (name == "--data-dir") out.data_dir = value;
    if (name == "--market") out.market = value;
    if (name == "--store") out.store = value;
  }
  // An option missing its value at the end leaves i one past the end.
  i = std::min(i, args.size());
  out.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return out;
}

std::string ItemPageOf(const std::string& market) {
  return Endpoints::ForMarket(market).item_page;
}

void PrintLine(std::FILE* err, const std::string& line) {
  const std::string text = FullTimestamp(SystemClock().Now()) + " " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), err);
  std::fflush(err);
}

std::unique_ptr<FileSecretStore> SecretFileIn(const std::filesystem::path& folder, std::FILE* err) {
  return std::make_unique<FileSecretStore>(
      folder / kSecretFileName, [err](const std::string& line) { PrintLine(err, line); });
}

// The channels and digest hour: from the file when given, else from the store's settings and
// the secret file in the data folder. Nothing, with the reason on stderr, when the secret file
// is damaged: its channels would go out without their addresses.
std::optional<NotifyConfig> LoadConfig(const NotifyCliOptions& notify, Store* db,
                                       const std::filesystem::path& folder, std::FILE* err) {
  if (notify.config_file.empty()) {
    if (db == nullptr) return NotifyConfig{};
    const auto secrets = SecretFileIn(folder, err);
    std::string problem;
    NotifyConfig config = LoadNotifyConfig(*db, *secrets, &problem);
    if (!problem.empty()) {
      std::fprintf(err, "qinghe-cli: %s\n", problem.c_str());
      return std::nullopt;
    }
    return config;
  }
  std::ifstream in(notify.config_file, std::ios::binary);
  if (!in) {
    std::fprintf(err, "qinghe-cli: 无法读取通知配置 %s\n", notify.config_file.c_str());
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  std::optional<NotifyConfig> config = ParseNotifyConfig(text.str(), &error);
  if (!config) {
    std::fprintf(err, "qinghe-cli: 通知配置 %s 有误：%s\n", notify.config_file.c_str(),
                 error.c_str());
  }
  return config;
}

// How long alert work for the channels may take at most: the slowest channel's bound for each
// piece of work (they are sent side by side), with room for a second batch.
std::chrono::milliseconds SendingBoundOf(const std::vector<ChannelConfig>& channels) {
  std::chrono::milliseconds longest{0};
  for (const ChannelConfig& c : channels) longest = std::max(longest, SendingBound(c));
  return longest * 2 + std::chrono::seconds(5);
}

// "https://host:port/…": where a channel sends to, without the user name and password, path,
// query or fragment, any of which may hold its key.
std::string TargetOf(const ChannelConfig& c) {
  if (KindInfo(c.kind).mail) {
    return std::string(MailSecurityName(c.security)) + "://" + c.smtp_host +
           (c.smtp_port > 0 ? ":" + std::to_string(c.smtp_port) : std::string());
  }
  const std::size_t scheme = c.url.find("://");
  if (scheme == std::string::npos) return "(无地址)";
  const std::size_t end = c.url.find_first_of("/?#", scheme + 3);
  std::string authority =
      c.url.substr(scheme + 3, end == std::string::npos ? std::string::npos : end - scheme - 3);
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
    authority.erase(0, at + 1);
  }
  return c.url.substr(0, scheme + 3) + authority + (end == std::string::npos ? "" : "/…");
}

std::string FilterText(const ChannelFilter& f) {
  std::string text;
  const auto add = [&text](const std::string& part) {
    if (!text.empty()) text += "; ";
    text += part;
  };
  if (!f.shop_ids.empty()) add("店铺 " + std::to_string(f.shop_ids.size()) + " 家");
  if (f.min_price || f.max_price) {
    std::ostringstream range;
    range << "价格 ";
    if (f.min_price) range << *f.min_price;
    range << "~";
    if (f.max_price) range << *f.max_price;
    add(range.str());
  }
  if (!f.keywords.empty()) {
    std::string words;
    for (const std::string& k : f.keywords) words += (words.empty() ? "" : ",") + k;
    add("关键词 " + words);
  }
  return text.empty() ? "全部" : text;
}

struct OpenedStore {
  std::filesystem::path folder;
  std::unique_ptr<ChosenStore> db = std::make_unique<ChosenStore>();
};

// The data folder, and the store of --store (sj.db in the folder by default) when `with_store`.
std::optional<OpenedStore> OpenStore(const GlobalOptions& global, bool with_store, std::FILE* err) {
  const std::optional<std::filesystem::path> folder =
      DataFolder(std::filesystem::path(global.data_dir));
  if (!folder) {
    std::fprintf(err, "qinghe-cli: 数据文件夹不可用\n");
    return std::nullopt;
  }
  OpenedStore store;
  store.folder = *folder;
  if (!with_store) {
    store.db.reset();
    return store;
  }
  std::string error;
  if (!OpenChosenStore(*store.db, global.store, *folder, &error)) {
    std::fprintf(err, "qinghe-cli: 无法打开数据存储%s%s\n", error.empty() ? "" : "：",
                 error.c_str());
    return std::nullopt;
  }
  return store;
}

// Sends the jobs and waits for them within the channels' bound; true when every channel
// succeeded.
bool SendAndWait(Store* db, const std::vector<NotifyJob>& jobs, std::FILE* err) {
  std::atomic<bool> all_ok = true;
  std::chrono::milliseconds bound{0};
  NotifyDispatcher dispatcher(
      db, [err](const std::string& line) { PrintLine(err, line); }, {},
      [&all_ok](NotifyJob::Kind, const ChannelConfig&, const ChannelResult& result) {
        if (!result.ok) all_ok = false;
      });
  for (const NotifyJob& job : jobs) {
    bound += SendingBoundOf(job.channels);
    dispatcher.Submit(job);
  }
  if (!dispatcher.WaitIdle(bound)) {
    PrintLine(err, "通知未在时限内发完，已停止");
    return false;
  }
  return all_ok;
}

// Stores the channels of the file as the window's settings: sj.db without the secrets, the
// secrets in the owner-only file beside it.
int RunImport(const NotifyConfig& config, Store& db, const std::filesystem::path& folder,
              std::FILE* err) {
  const auto secrets = SecretFileIn(folder, err);
  std::string error;
  if (!SaveNotifyConfig(db, *secrets, config, &error)) {
    std::fprintf(err, "qinghe-cli: %s\n", error.c_str());
    return kExitFailed;
  }

  PrintLine(err, "已导入 " + std::to_string(config.channels.size()) + " 个通知通道");
  return kExitOk;
}

int RunList(const NotifyConfig& config, std::FILE* out) {
  std::string text = "名称\t类型\t启用\t发送到\t签名\t筛选\n";
  for (const ChannelConfig& c : config.channels) {
    text += c.name + "\t" + std::string(ChannelKindName(c.kind)) + "\t" +
            (c.enabled ? "是" : "否") + "\t" + TargetOf(c) + "\t" +
            (c.secret.empty() ? "否" : "是") + "\t" + FilterText(c.filter) + "\n";
  }
  text += "每日汇总：" +
          (config.digest_hour < 0 ? std::string("不发送")
                                  : std::to_string(config.digest_hour) + " 点") +
          "\n";
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  return kExitOk;
}

int RunTest(const NotifyConfig& config, const std::vector<std::string>& names, std::FILE* err) {
  std::vector<NotifyJob> jobs;
  for (const ChannelConfig& c : config.channels) {
    if (names.empty() || std::find(names.begin(), names.end(), c.name) != names.end()) {
      jobs.push_back(TestJob(c));
    }
  }
  if (jobs.empty()) {
    std::fprintf(err, "qinghe-cli: %s\n",
                 names.empty() ? "没有设置通知通道" : ("没有名为 " + names[0] + " 的通道").c_str());
    return kExitFailed;
  }
  return SendAndWait(nullptr, jobs, err) ? kExitOk : kExitFailed;
}

int RunDigest(const NotifyConfig& config, Store& db, const std::string& day,
              const std::string& item_page, std::FILE* err) {
  if (std::none_of(config.channels.begin(), config.channels.end(),
                   [](const ChannelConfig& c) { return c.enabled; })) {
    PrintLine(err, "今日汇总：没有启用的通道，未发送");
    return kExitOk;
  }
  return SendAndWait(&db, {DigestJob(day, config.channels, item_page)}, err) ? kExitOk
                                                                             : kExitFailed;
}

}  // namespace

std::optional<NotifyCliOptions> TakeNotifyOptions(std::vector<std::string>& args,
                                                  std::string* error) {
  NotifyCliOptions notify;
  std::vector<std::string> rest;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_ended || a == "--") {
      // After "--" every word is the command's; "--" itself stays for the command parser.
      options_ended = true;
      rest.push_back(a);
    } else if (a == "--no-notify") {
      notify.no_notify = true;
    } else if (a == "--notify-config") {
      if (i + 1 >= args.size()) {
        if (error) *error = "option --notify-config needs a value";
        return std::nullopt;
      }
      notify.config_file = args[++i];
    } else if (a.starts_with("--notify-config=")) {
      notify.config_file = a.substr(std::string_view("--notify-config=").size());
    } else {
      rest.push_back(a);
    }
  }
  args = std::move(rest);
  return notify;
}

bool IsNotifyCommand(const std::vector<std::string>& args) {
  const GlobalOptions global = SplitGlobalOptions(args);
  return !global.words.empty() && global.words[0] == "notify";
}

int RunNotifyCommand(const std::vector<std::string>& args, const NotifyCliOptions& notify,
                     std::FILE* out, std::FILE* err) {
  const GlobalOptions global = SplitGlobalOptions(args);
  const std::vector<std::string>& words = global.words;  // "notify", subcommand, arguments
  const std::string sub = words.size() > 1 ? words[1] : std::string();
  const std::vector<std::string> rest(words.begin() + std::min<std::size_t>(2, words.size()),
                                      words.end());
  const bool known = (sub == "list" && rest.empty()) || (sub == "test" && rest.size() <= 1) ||
                     (sub == "digest" && rest.size() <= 1) || (sub == "import" && rest.empty());
  if (!known) {
    std::fprintf(err,
                 "qinghe-cli: notify needs list, test [NAME], digest [yyyy-MM-dd] or import\n");
    return kExitUsageError;
  }
  if (sub == "import" && notify.config_file.empty()) {
    std::fprintf(err, "qinghe-cli: notify import needs --notify-config FILE\n");
    return kExitUsageError;
  }
  // list and test with a channel file need no store: none is opened (nor created).
  const bool with_store = sub == "import" || sub == "digest" || notify.config_file.empty();
  std::optional<OpenedStore> store = OpenStore(global, with_store, err);
  if (!store) return kExitFailed;
  const std::optional<NotifyConfig> config =
      LoadConfig(notify, store->db.get(), store->folder, err);
  if (!config) return kExitFailed;

  if (sub == "import") return RunImport(*config, *store->db, store->folder, err);
  if (sub == "list") return RunList(*config, out);
  if (sub == "test") return RunTest(*config, rest, err);
  const std::string today = FullTimestamp(SystemClock().Now()).substr(0, 10);
  return RunDigest(*config, *store->db, rest.empty() ? today : rest[0], ItemPageOf(global.market),
                   err);
}

UpdateAlerts::UpdateAlerts(NotifyCliOptions notify, std::string market, std::FILE* err)
    : notify_(std::move(notify)), market_(std::move(market)), err_(err) {}

UpdateAlerts::~UpdateAlerts() {
  dispatcher_.reset();  // stops and joins the senders
}

void UpdateAlerts::Prepare(Store& db, const std::filesystem::path& folder) {
  if (notify_.no_notify) return;
  const std::optional<NotifyConfig> config = LoadConfig(notify_, &db, folder, err_);
  if (!config) {
    failed_ = true;
    return;
  }
  if (config->channels.empty()) return;
  channels_ = config->channels;
  digest_hour_ = config->digest_hour;
  dispatcher_ = std::make_unique<NotifyDispatcher>(
      &db, [err = err_](const std::string& line) { PrintLine(err, line); }, SendOptions{},
      [this](NotifyJob::Kind, const ChannelConfig&, const ChannelResult& result) {
        if (!result.ok) failed_ = true;
      });
  std::vector<std::string> names;
  for (const ChannelConfig& c : channels_) names.push_back(c.name);
  std::string error;
  // Before the run stores anything: the run's items are then new to every channel.
  if (!db.StartAlertChannels(names, &error)) {
    PrintLine(err_, "通知：提醒记录无法写入：" + error);
    failed_ = true;
  }
  ready_ = true;
}

void UpdateAlerts::SubmitJobs(bool with_digest) {
  if (!ready_) return;
  const std::string item_page = ItemPageOf(market_);
  dispatcher_->Submit(NewItemsJob(channels_, item_page));
  const std::string now = FullTimestamp(SystemClock().Now());
  if (with_digest && DigestDue(digest_hour_, std::stoi(now.substr(11, 2)))) {
    dispatcher_->Submit(DigestJob(now.substr(0, 10), channels_, item_page));
  }
}

void UpdateAlerts::Submit() {
  SubmitJobs(true);
}

bool UpdateAlerts::SendAndWait() {
  if (ready_) {
    SubmitJobs(true);
    // Work submitted earlier (a worker's batches) is waited for too.
    if (!dispatcher_->WaitIdle(SendingBoundOf(channels_) * 3)) {
      PrintLine(err_, "通知未在时限内发完，已停止");
      dispatcher_->Stop();
      failed_ = true;
    }
  }
  return !failed_;
}

}  // namespace qinghe
