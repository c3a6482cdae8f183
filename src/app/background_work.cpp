/*
 * Runs each task on its own jthread beside a shared flag the thread sets once the task returns.
 * Start first joins and drops tasks already flagged, so the list holds only running or unjoined
 * threads. Deliver posts results to the context's thread, and Stop cancels and then joins every
 * task.
 */
#include "app/background_work.h"

#include <algorithm>

namespace qinghe {

void BackgroundWork::Start(std::function<void(const std::stop_token&)> task) {
  // Reclaims finished threads here so the task list does not grow with every Start.
  JoinEnded();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread([task = std::move(task), ended](const std::stop_token& stop) {
    task(stop);
    ended->store(true);
  });
  tasks_.push_back(Task{std::move(thread), std::move(ended)});
}

void BackgroundWork::Deliver(const std::stop_token& stop, std::function<void()> on_context) const {
  if (stop.stop_requested()) return;
  // Qt drops a queued call whose context was destroyed; the stop check drops a cancelled one.
  QMetaObject::invokeMethod(
      context_,
      [stop, on_context = std::move(on_context)] {
        // Checked again because Cancel may come after the call was queued but before it runs.
        if (!stop.stop_requested()) on_context();
      },
      Qt::QueuedConnection);
}

void BackgroundWork::Cancel() {
  for (Task& task : tasks_) task.thread.request_stop();
}

void BackgroundWork::Stop() {
  Cancel();
  for (Task& task : tasks_) {
    if (task.thread.joinable()) task.thread.join();
  }
  tasks_.clear();
}

bool BackgroundWork::Running() const {
  return std::any_of(tasks_.begin(), tasks_.end(),
                     [](const Task& task) { return !task.ended->load(); });
}

void BackgroundWork::JoinEnded() {
  std::erase_if(tasks_, [](Task& task) {
    if (!task.ended->load()) return false;
    // The task has already returned, so this join only waits for the thread to exit.
    task.thread.join();
    return true;
  });
}

}  // namespace qinghe
