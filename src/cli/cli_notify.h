#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qinghe {

class LocalDb;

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
//   list     the channels: name, type, on/off, where to (host only), signed, filter
//   test     sends a test message to every channel, or to the one named; exit 1 when one fails
//   digest   sends the day's digest (today by default) to the enabled channels, once per day
//            and channel
//   import   stores the channels of --notify-config FILE as the saved settings (sj.db without
//            secrets; the secrets in the owner-only file beside it)
int RunNotifyCommand(const std::vector<std::string>& args, const NotifyCliOptions& notify,
                     std::FILE* out, std::FILE* err);

// Follows one `update` run: created before it starts (notes where dpjk_cp ends), Finish()
// after its store writes sends the alert of the items the run stored, and the digest when its
// hour has come, to the configured channels, on the alert threads; it waits for them at most
// as long as their time-outs and tries allow, so a dead channel ends the program late by that
// bound at most and never changes its exit status.
class UpdateAlerts {
 public:
  UpdateAlerts(NotifyCliOptions notify, std::string data_dir, std::string market, std::FILE* err);
  void Finish();

 private:
  NotifyCliOptions notify_;
  std::string data_dir_;
  std::string market_;
  std::FILE* err_;
  std::optional<long long> after_row_;
};

}  // namespace qinghe
