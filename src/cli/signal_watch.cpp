/*
 * Runs SIGINT and SIGTERM through sigwait on a dedicated thread and hands each to the callback
 * there. The destructor wakes that thread with SIGUSR1 to end it.
 */
#include "cli/signal_watch.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace qinghe {
namespace {

// SIGUSR1 only wakes the watching thread when it is to end.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR1);
  return set;
}

}  // namespace

SignalWatch::SignalWatch(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this, set] {
    for (;;) {
      int signal_number = 0;
      // A failed sigwait is simply retried.
      if (sigwait(&set, &signal_number) != 0) continue;
      if (signal_number == SIGUSR1) {
        // A SIGUSR1 arriving before the destructor set `ending_` is ignored.
        if (ending_.load()) return;
        continue;
      }
      on_signal_(signal_number);
    }
  });
}

SignalWatch::~SignalWatch() {
  // `ending_` is set before the signal is sent, so the woken thread sees it and returns, which
  // lets join finish.
  ending_.store(true);
  pthread_kill(thread_.native_handle(), SIGUSR1);
  thread_.join();
}

}  // namespace qinghe
