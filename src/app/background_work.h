#pragma once

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace qinghe {

// The one way the window runs work off the UI thread.
//
// Each task runs on a thread of its own with a stop token. What it hands back reaches the UI
// thread through the context object: it runs there later, and only while the context lives and
// the task was not told to stop. The owner cancels or stops the tasks; destroying the helper stops
// them and waits for them, so a task never outlives the object whose data it reads.
//
// Start, Cancel, Stop and Running are called on the context's thread; Deliver from the tasks.
class BackgroundWork {
 public:
  explicit BackgroundWork(QObject* context) : context_(context) {}
  ~BackgroundWork() { Stop(); }
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  // Runs `task(stop)` off the UI thread. A task that delivers more than once (a queue that keeps
  // running) calls Deliver itself.
  void Start(std::function<void(const std::stop_token&)> task);

  // Runs `task(stop)` off the UI thread and hands its result to `deliver(result)` on the
  // context's thread, unless the task was cancelled first.
  template <typename TaskFn, typename DeliverFn>
  void Start(TaskFn task, DeliverFn deliver) {
    using Result = std::invoke_result_t<TaskFn&, const std::stop_token&>;
    Start([this, task = std::move(task),
           deliver = std::move(deliver)](const std::stop_token& stop) mutable {
      auto result = std::make_shared<Result>(task(stop));
      Deliver(stop, [deliver, result] { deliver(std::move(*result)); });
    });
  }

  // From a task: runs `on_context` on the context's thread later, unless by then `stop` was
  // requested or the context is gone.
  void Deliver(const std::stop_token& stop, std::function<void()> on_context) const;

  // Tells every running task to stop; whatever they hand back from now on is dropped. Does not
  // wait: a cancelled task finishes unseen.
  void Cancel();
  // Cancels and waits until every task has ended.
  void Stop();
  // Whether a task (cancelled or not) is still running.
  bool Running() const;

 private:
  struct Task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void JoinEnded();

  QObject* context_;
  std::vector<Task> tasks_;
};

}  // namespace qinghe
