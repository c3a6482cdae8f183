#pragma once

#include "ports/item_list_port.h"
#include "ports/screen_inputs.h"
#include "ports/shop_list_port.h"
#include "ports/worker_events.h"

namespace qinghe {

// Everything a worker may touch on the screen, handed to it when it starts. The window gives
// each worker run its own set, bound to that run's stop token, so calls made after the stop was
// requested have no effect. A front without a control leaves its pointer null.
struct UiPorts {
  // The run's events: log lines (操作记录编辑框), message boxes (caption "信息："), the
  // progress bars (进度条1, 进度条2), the workers' states (the buttons), shops added.
  WorkerObserver* observer = nullptr;
  ShopListPort* shop_list = nullptr;  // 店铺列表框
  ItemListPort* item_list = nullptr;  // 宝贝列表框
  // What the user typed or chose; read on the UI thread only, so only the UI thread's set has it.
  ScreenInputs* inputs = nullptr;
};

}  // namespace qinghe
