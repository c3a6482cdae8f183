#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_app.h"

#ifdef QINGHE_WITH_BROWSER
#include <pthread.h>

#include "browser/browser_host.h"

namespace {

// The embedded browser for --browser. Ctrl-C and SIGTERM are blocked here, before the browser
// starts its threads, so that the run's own signal watch is the only thread that takes them.
int RunInBrowser(const qinghe::BrowserRunRequest& request,
                 const std::function<int(qinghe::BrowserSession&)>& work) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  qinghe::BrowserHostOptions options;
  options.profile_dir = request.profile_dir;
  options.page_origin = request.page_origin;
  options.user_agent = request.user_agent;
  options.import_cookies = request.import_cookies;
  if (request.proxy) {
    options.transport.proxy_server = request.proxy->Shown();
    options.transport.proxy_user = request.proxy->user;
    options.transport.proxy_password = request.proxy->password;
  }
  return qinghe::RunWithBrowser(
      options,
      [&work](qinghe::Transport& transport,
              const std::function<void(const std::string&)>& set_user_agent) {
        qinghe::BrowserSession session{transport, set_user_agent};
        return work(session);
      },
      stderr);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
#ifdef QINGHE_WITH_BROWSER
  return qinghe::RunQingheCli(args, stdout, stderr, RunInBrowser);
#else
  return qinghe::RunQingheCli(args, stdout, stderr);
#endif
}
