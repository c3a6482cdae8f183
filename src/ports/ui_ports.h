#pragma once

#include "ports/button_port.h"
#include "ports/date_range_port.h"
#include "ports/item_list_port.h"
#include "ports/shop_combo_port.h"
#include "ports/shop_list_port.h"
#include "ports/text_box_port.h"
#include "ports/worker_events.h"

namespace qinghe {

// Everything a worker may touch on the screen, handed to it when it starts. The window gives
// each worker run its own set, bound to that run's stop token, so calls made after the stop was
// requested have no effect. A front without a control leaves its pointer null.
struct UiPorts {
  // The run's events: log lines (操作记录编辑框), message boxes (caption "信息："), the
  // progress bars (进度条1, 进度条2).
  WorkerObserver* observer = nullptr;
  ShopListPort* shop_list = nullptr;     // 店铺列表框
  ButtonPort* add_button = nullptr;      // 加载按钮 (添加店铺监控 / 停止添加店铺)
  ButtonPort* update_button = nullptr;   // 加载按钮1 (更新数据 / 停止获取)
  ButtonPort* refresh_button = nullptr;  // 加载按钮2 (刷新监控列表)
  TextBoxPort* shop_names = nullptr;     // 店铺名称编辑框
  ItemListPort* item_list = nullptr;     // 宝贝列表框
  ShopComboPort* shop_combo = nullptr;   // 组合框1 + ShopComboIds
  DateRangePort* analysis_dates = nullptr;  // 近期数据日期框1 / 近期数据日期框2
};

}  // namespace qinghe
