#pragma once

#include "ports/screen_inputs.h"
#include "ports/worker_events.h"

namespace qinghe {

// What a front hands the workflows: where the events go and what the user typed or chose. The
// window gives each worker run its own observer, bound to that run's stop token, so events sent
// after the stop was requested have no effect. A front without a part leaves its pointer null.
struct UiPorts {
  // The run's events: log lines (操作记录编辑框), message boxes (caption "信息："), the
  // progress bars (进度条1, 进度条2), the workers' states (the buttons), the two lists.
  WorkerObserver* observer = nullptr;
  // What the user typed or chose; read on the UI thread only, so only the UI thread's set has it.
  ScreenInputs* inputs = nullptr;
};

}  // namespace qinghe
