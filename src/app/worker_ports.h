#pragma once

#include <memory>
#include <stop_token>

#include "ports/ui_ports.h"

namespace qinghe {

class MainWindow;

// The window's implementations of every UI port, bound to one worker run's stop token.
//
// A call from the worker thread is carried out synchronously on the UI thread; a call made on
// the UI thread runs directly. Once the run's stop is requested every call returns at once
// without effect (reads give empty text, 0 or false; questions answer No), and calls still
// queued for the UI thread are dropped there. A message box open for the run closes when the
// stop is requested.
//
// Give each worker run its own WorkerPorts, made with that run's stop token; UI-thread handlers
// use one made with an empty token. The window must outlive it.
class WorkerPorts {
 public:
  WorkerPorts(MainWindow& window, const std::stop_token& stop);
  ~WorkerPorts();
  WorkerPorts(const WorkerPorts&) = delete;
  WorkerPorts& operator=(const WorkerPorts&) = delete;

  const UiPorts& Ports() const { return ports_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  UiPorts ports_;
};

}  // namespace qinghe
