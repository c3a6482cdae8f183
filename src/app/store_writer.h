#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace qinghe {

// Carries out the window's own store writes (the stored choices of its check boxes and menus)
// one after another off the UI thread, in the order they were asked for: on a database server
// each write is a network round trip, and two quick clicks must leave the later choice stored.
// Going, it finishes the writes already asked for, so no choice the user made is lost.
class StoreWriter : public QObject {
  Q_OBJECT

 public:
  explicit StoreWriter(QObject* parent = nullptr);
  ~StoreWriter() override;
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // The writer of `window`, made on first use and owned by it.
  static StoreWriter& Of(QObject& window);

  // Queues `write` behind the writes asked for before it.
  void Write(std::function<void()> write);
  // Whether every write asked for has been carried out.
  bool Idle() const;

 private:
  void Run(const std::stop_token& stop);

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::function<void()>> writes_;
  bool writing_ = false;
  std::jthread thread_;  // last: it ends before the queue goes
};

}  // namespace qinghe
