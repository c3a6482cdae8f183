#include "app/store_writer.h"

#include <utility>

namespace qinghe {

StoreWriter::StoreWriter(QObject* parent)
    : QObject(parent), thread_([this](const std::stop_token& stop) { Run(stop); }) {}

StoreWriter::~StoreWriter() {
  thread_.request_stop();
  thread_.join();
}

StoreWriter& StoreWriter::Of(QObject& window) {
  if (auto* writer = window.findChild<StoreWriter*>(QString(), Qt::FindDirectChildrenOnly)) {
    return *writer;
  }
  return *new StoreWriter(&window);
}

void StoreWriter::Write(std::function<void()> write) {
  {
    std::lock_guard lock(mutex_);
    writes_.push_back(std::move(write));
  }
  changed_.notify_all();
}

bool StoreWriter::Idle() const {
  std::lock_guard lock(mutex_);
  return writes_.empty() && !writing_;
}

void StoreWriter::Run(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A stop ends the wait, not the queue: what was asked for is still written.
    changed_.wait(lock, stop, [this] { return !writes_.empty(); });
    if (writes_.empty()) return;  // stopped with nothing left to write
    std::function<void()> write = std::move(writes_.front());
    writes_.pop_front();
    writing_ = true;
    lock.unlock();
    write();
    lock.lock();
    writing_ = false;
  }
}

}  // namespace qinghe
