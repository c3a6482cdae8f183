#include "app/ui_call.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace qinghe {
namespace {

enum class CallState { kQueued, kRunning, kDone, kDropped };

struct PendingCall {
  std::mutex mutex;
  std::condition_variable_any changed;
  CallState state = CallState::kQueued;
  std::function<void()> work;
};

// Held only by the queued functor. When Qt discards the functor without running it (its context
// went away), this destructor still releases the waiting worker.
struct DropOnDiscard {
  explicit DropOnDiscard(std::shared_ptr<PendingCall> c) : call(std::move(c)) {}
  DropOnDiscard(const DropOnDiscard&) = delete;
  DropOnDiscard& operator=(const DropOnDiscard&) = delete;
  std::shared_ptr<PendingCall> call;
  ~DropOnDiscard() {
    {
      std::lock_guard lock(call->mutex);
      if (call->state == CallState::kQueued) call->state = CallState::kDropped;
    }
    call->changed.notify_all();
  }
};

}  // namespace

bool CallOnUiThread(QObject* context, const std::stop_token& stop, std::function<void()> work) {
  if (stop.stop_requested() || context == nullptr) return false;
  if (QThread::currentThread() == context->thread()) {
    work();
    return true;
  }

  auto call = std::make_shared<PendingCall>();
  call->work = std::move(work);
  auto guard = std::make_shared<DropOnDiscard>(call);
  QMetaObject::invokeMethod(
      context,
      [guard, stop] {
        PendingCall& c = *guard->call;
        {
          std::lock_guard lock(c.mutex);
          if (c.state != CallState::kQueued) return;
          if (stop.stop_requested()) {
            c.state = CallState::kDropped;
            c.changed.notify_all();
            return;
          }
          c.state = CallState::kRunning;
        }
        c.work();
        {
          std::lock_guard lock(c.mutex);
          c.state = CallState::kDone;
        }
        c.changed.notify_all();
      },
      Qt::QueuedConnection);
  guard.reset();

  std::unique_lock lock(call->mutex);
  call->changed.wait(lock, stop, [&] {
    return call->state == CallState::kDone || call->state == CallState::kDropped;
  });
  if (call->state == CallState::kQueued) {
    // Stop requested before the UI thread came to the call: it will skip it.
    call->state = CallState::kDropped;
    return false;
  }
  // The UI thread is inside `work`, which may write into the caller's frame: wait for the end.
  call->changed.wait(
      lock, [&] { return call->state == CallState::kDone || call->state == CallState::kDropped; });
  return call->state == CallState::kDone;
}

}  // namespace qinghe
