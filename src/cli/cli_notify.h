#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notify/channel_config.h"

namespace qinghe {

class Store;
class NotifyDispatcher;

// The alert options of qinghe-cli, taken out of the arguments before the rest is parsed:
//   --notify-config FILE   channels (with their secrets) and digest hour from a file, for
//                          servers; without it the channels saved by the window are used
//   --no-notify            update sends no alert
struct NotifyCliOptions {
  std::string config_file;
  bool no_notify = false;
};

// Removes the alert options from `args` (up to a lone "--") and returns them; nothing, with
// `error` set, when --notify-config has no value.
std::optional<NotifyCliOptions> TakeNotifyOptions(std::vector<std::string>& args,
                                                  std::string* error);

// Whether the command word of `args` (after the global options) is "notify".
bool IsNotifyCommand(const std::vector<std::string>& args);

// qinghe-cli [options] notify list | test [NAME] | digest [yyyy-MM-dd] | import
//   list     the channels: name, type, on/off, where to (scheme, host and port only), signed,
//            filter
//   test     sends a test message to every channel, or to the one named; exit 1 when one fails
//   digest   sends the day's digest (today by default) to the enabled channels, once per day
//            and channel, from the store of --store (sj.db by default)
//   import   stores the channels of --notify-config FILE as the saved settings (sj.db without
//            secrets; the secrets in the owner-only file beside it)
int RunNotifyCommand(const std::vector<std::string>& args, const NotifyCliOptions& notify,
                     std::FILE* out, std::FILE* err);

// The alerts of an `update` or a `worker` run, on the run's own store. Prepare() once the store
// is open loads the channels (the file of --notify-config, else the saved ones) and starts the
// channels new to the alert ledger at the current end of the items, so the run's items are new
// to them. Submit() sends what is pending on the alert threads without waiting (the worker after
// each batch); SendAndWait() sends what is pending, and the digest once its hour has come, and
// waits at most as long as the channels' time-outs and tries allow.
class UpdateAlerts {
 public:
  UpdateAlerts(NotifyCliOptions notify, std::string market, std::FILE* err);
  ~UpdateAlerts();
  UpdateAlerts(const UpdateAlerts&) = delete;
  UpdateAlerts& operator=(const UpdateAlerts&) = delete;

  void Prepare(Store& db, const std::filesystem::path& folder);
  void Submit();
  // True when every alert of the run went out (or nothing was to be sent).
  bool SendAndWait();

 private:
  void SubmitJobs(bool with_digest);

  NotifyCliOptions notify_;
  std::string market_;
  std::FILE* err_;
  std::vector<ChannelConfig> channels_;
  int digest_hour_ = -1;
  bool ready_ = false;
  std::atomic<bool> failed_{false};
  std::unique_ptr<NotifyDispatcher> dispatcher_;
};

}  // namespace qinghe
