#pragma once

#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/console_screen.h"
#include "cli/exit_status.h"
#include "market/browser_cookies.h"
#include "store/chosen_store.h"
#include "store/store.h"
#include "web/proxied_transport.h"
#include "web/proxy_address.h"
#include "web/session.h"
#include "workflows/workflows.h"

namespace qinghe {

class UpdateAlerts;

class Transport;

// What the embedded browser of a --browser run starts with.
struct BrowserRunRequest {
  std::string profile_dir;  // the profile's folder (created owner-only when missing)
  std::string page_origin;  // the page every request is made from
  std::string user_agent;   // until the run's settings name another
  std::vector<BrowserCookie> import_cookies;  // put into the profile before the first request
  std::optional<ProxyAddress> proxy;          // --proxy: every page request goes through it
};

// The browser of a running --browser run: its transport, and how the run hands it the
// User-Agent its settings name.
struct BrowserSession {
  Transport& transport;
  std::function<void(const std::string&)> set_user_agent;
};

// Starts the embedded browser on the calling (main) thread, runs `work` on a thread of its own
// and returns work's status once the browser has closed again; a browser that cannot start is
// reported on `err` and gives kExitFailure. Empty in a build without the window.
using BrowserRunner =
    std::function<int(const BrowserRunRequest&, const std::function<int(BrowserSession&)>& work)>;

// One run of qinghe-cli: opens the store, runs the command through the workflows, prints its
// result to `out` and its log lines and messages to `err`.
class CliApp final : private WorkflowObserver {
 public:
  CliApp(CliOptions options, std::FILE* out, std::FILE* err);
  ~CliApp() override;
  CliApp(const CliApp&) = delete;
  CliApp& operator=(const CliApp&) = delete;

  // Runs the command; returns the exit status.
  int Run();

  // The cookies of --cookies-file, already read; the session starts with them.
  void SetCookies(std::vector<BrowserCookie> cookies) { cookies_ = std::move(cookies); }
  // Marketplace requests go through `browser` instead of the direct transport.
  void UseBrowser(BrowserSession* browser) { browser_ = browser; }
  // Marketplace requests go through this proxy (with its password already filled in).
  void UseProxy(ProxyAddress proxy) { proxy_ = std::move(proxy); }
  // The alerts of an update or worker run: prepared once the store is open, told after each
  // batch a worker walked. Not owned; set before Run.
  void SetAlerts(UpdateAlerts* alerts) { alerts_ = alerts; }

  // Stops the running work (Ctrl-C); callable from any thread. Run then returns
  // kExitInterrupted once every worker has ended.
  void Interrupt();

 private:
  void OnWorkerEnded(WorkerKind kind, WorkerOutcome outcome) override;

  bool Interrupted() const { return interrupt_.stop_requested(); }
  // Waits until the worker has ended; false when the run was interrupted meanwhile.
  bool WaitFor(WorkerKind kind);
  WorkerOutcome LastOutcome(WorkerKind kind) const;
  // Puts the cookies of --cookies-file into the session, when one was given.
  bool LoadCookies();
  // Loads the cookie text and fetches the token when the session has none.
  bool PrepareLogin();
  bool RefreshShopList();
  // Reports each shop id that is not monitored; true when there is none.
  bool ReportUnknownShops(const std::vector<std::string>& unknown);

  int RunAdd();
  int RunImport();
  int RunUpdate();
  int RunShops();
  int RunItems();
  int RunHistory();
  int RunTop();
  int RunAuto();
  int RunDelete();
  int RunWorker();
  int RunBackup();

  CliOptions options_;
  std::FILE* out_;
  std::FILE* err_;
  ConsoleScreen screen_;
  ChosenStore db_;
  UpdateAlerts* alerts_ = nullptr;
  Session session_;
  std::vector<BrowserCookie> cookies_;
  BrowserSession* browser_ = nullptr;
  std::optional<ProxyAddress> proxy_;
  std::unique_ptr<ProxiedTransport> proxied_;
  std::unique_ptr<ProxiedTransport> picture_proxied_;
  std::stop_source interrupt_;
  std::shared_ptr<const UiPorts> main_ports_;
  std::mutex workflows_mutex_;
  std::unique_ptr<Workflows> workflows_;
  std::array<std::atomic<WorkerOutcome>, 4> outcomes_{};
};

// The whole program: parses `args` (without the program name), runs, returns the exit status.
int RunQingheCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                 const BrowserRunner& browser_runner = {});

}  // namespace qinghe
