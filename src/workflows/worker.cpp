/*
 * Runs each body on a jthread of its own and tracks it through a shared RunState whose ended flag
 * the thread sets, under the state's mutex, after the body returns, then signals. Start stops the
 * current run, joins retired runs that have already ended, and makes the new run current.
 * IsRunning and WaitFor look only at the current run: they copy its state pointer under mutex_ and
 * then wait on the state's own mutex alone. Join takes the whole list out before joining, so
 * mutex_ is not held while a body finishes.
 */
#include "workflows/worker.h"

#include <utility>

namespace qinghe {

// The stop comes first so that cooperative bodies return; Join alone would wait for them to end by
// themselves.
Worker::~Worker() {
  RequestStop();
  Join();
}

bool Worker::Ended(const Run& run) {
  std::lock_guard lock(run.state->mutex);
  return run.state->ended;
}

void Worker::ReapEndedLocked() {
  std::erase_if(runs_, [](Run& run) {
    // Only ended runs are joined here, so Start never waits on a body that is still working.
    if (!Ended(run)) return false;
    // The body has returned; the thread only has to leave its wrapper, so this is brief.
    if (run.thread.joinable()) run.thread.join();
    return true;
  });
}

void Worker::Start(std::stop_source stop, Body body) {
  std::lock_guard lock(mutex_);
  if (current_stop_.stop_possible()) current_stop_.request_stop();
  ReapEndedLocked();

  auto state = std::make_shared<RunState>();
  Run run;
  run.stop = stop;
  run.state = state;
  // The thread holds its own reference to the state, so IsRunning and WaitFor can still read the
  // flag after Join has dropped the Run.
  run.thread = std::jthread([state, token = stop.get_token(), body = std::move(body)] {
    body(token);
    {
      std::lock_guard state_lock(state->mutex);
      state->ended = true;
    }
    // Notified after the lock is released, so woken waiters do not block on the mutex.
    state->ended_cv.notify_all();
  });
  current_state_ = std::move(state);
  current_stop_ = std::move(stop);
  runs_.push_back(std::move(run));
}

void Worker::RequestStop() {
  std::lock_guard lock(mutex_);
  if (current_stop_.stop_possible()) current_stop_.request_stop();
}

bool Worker::IsRunning() const {
  std::shared_ptr<RunState> state;
  {
    std::lock_guard lock(mutex_);
    // A requested stop counts as not running at once, even before the body returns.
    if (current_stop_.stop_requested()) return false;
    state = current_state_;
  }
  if (!state) return false;
  std::lock_guard state_lock(state->mutex);
  return !state->ended;
}

bool Worker::WaitFor(std::chrono::milliseconds timeout) const {
  std::shared_ptr<RunState> state;
  {
    std::lock_guard lock(mutex_);
    state = current_state_;
  }
  if (!state) return true;
  std::unique_lock state_lock(state->mutex);
  return state->ended_cv.wait_for(state_lock, timeout, [&] { return state->ended; });
}

void Worker::Join() {
  std::vector<Run> runs;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so that a Start on another thread is not blocked while these threads are joined.
    runs.swap(runs_);
  }
  for (Run& run : runs) {
    if (run.thread.joinable()) run.thread.join();
  }
}

void StopWorker(Worker& handle) {
  handle.RequestStop();
}

}  // namespace qinghe
