#pragma once

#include <thread>

namespace qinghe {

// Ends the program the normal way (the message loop quits, so workers are stopped, the store is
// closed and a demo marketplace is stopped and its folder removed) when the process gets SIGINT,
// SIGTERM or SIGHUP. Construct it first in main, before any other thread starts: it blocks those
// signals in the calling thread, so every later thread inherits the block, and a watcher thread
// takes them with sigtimedwait.
class QuitOnSignals {
 public:
  QuitOnSignals();
  ~QuitOnSignals();
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  std::jthread watcher_;
};

}  // namespace qinghe
