#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace qinghe {

// A worker role (the add-shop worker, the update worker, ...) and the threads started for it.
//
// Each Start runs the body on a std::jthread of its own with a fresh stop token. The stop is
// cooperative: the body checks the token before every change it makes and passes it into every
// wait and request, so it ends within about a second of the request. Starting a new run while
// one goes on stops the old run and retires it: it is joined later (by a later Start once it has
// ended, by Join, or by the destructor), never waited for on the starting thread, so a UI thread
// that starts workers never blocks on one.
//
// Thread safety: every member may be called from any thread.
class Worker {
 public:
  using Body = std::function<void(std::stop_token)>;

  Worker() = default;
  // Requests the stop of every run and joins them.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts `body` with the token of `stop`. A run still going is stopped and retired first.
  void Start(std::stop_source stop, Body body);

  // Requests the stop of the current run; returns at once. Nothing happens when no run goes on.
  void RequestStop();

  // True from Start until the current run's body has returned or its stop was requested: a
  // stopped run makes no further change, so it no longer counts as running.
  bool IsRunning() const;

  // Waits until the current run has ended or `timeout` passed; true when no run goes on.
  bool WaitFor(std::chrono::milliseconds timeout) const;

  // Joins every run started so far (without requesting a stop).
  void Join();

 private:
  struct RunState {
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;
  };
  struct Run {
    std::stop_source stop;
    std::shared_ptr<RunState> state;
    std::jthread thread;
  };

  static bool Ended(const Run& run);
  // Joins the retired runs that have ended; the caller holds mutex_.
  void ReapEndedLocked();

  mutable std::mutex mutex_;
  std::shared_ptr<RunState> current_state_;
  std::stop_source current_stop_{std::nostopstate};
  std::vector<Run> runs_;  // the current run last
};

// Requests the stop of the worker's current run. It does not wait: the run ends within about a
// second and, from this call on, makes no further change to the screen or the store.
void StopWorker(Worker& handle);

}  // namespace qinghe
