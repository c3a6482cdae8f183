#pragma once

#include <chrono>
#include <functional>

#include "app/charts/chart_tab.h"
#include "app/extras/auto_update_timer.h"
#include "app/extras/everyday_menu.h"
#include "app/extras/tray_notifier.h"
#include "app/lists/export_list.h"

class QCheckBox;

namespace qinghe {

class ChartTab;
class ItemTrendMenu;
class ListExporter;
class Store;
class MainWindow;

// What the window's extensions need to know of the workers.
struct ExtrasHooks {
  std::function<bool()> any_worker_running;
  std::function<bool()> update_running;
  std::function<void()> start_update;  // starts an unattended update run (the timer's)
  std::function<bool()> window_open;   // the login or verification window is open
  // Starts the import of a list file's entries (导入店铺).
  std::function<void(std::vector<std::string>, std::filesystem::path)> import_shops;
};

// Test seams; the program leaves them at their defaults.
struct ExtrasOptions {
  std::chrono::milliseconds auto_update_interval = AutoUpdateTimer::kDefaultInterval;
  SavePathChooser choose_save_path;                                 // empty: a file dialog
  OpenPathChooser choose_open_path;                                 // empty: a file dialog
  TrayNotifier::ShowFunction show_notification;                     // empty: the tray icon
  QString item_page_origin = QString::fromLatin1(kItemPageOrigin);  // where item pages open
};

struct WindowExtras {
  ChartTab* charts = nullptr;
  ListExporter* exporter = nullptr;
  AutoUpdateTimer* auto_update = nullptr;
  QCheckBox* auto_update_box = nullptr;
  TrayNotifier* notifier = nullptr;
  ItemTrendMenu* trend_menu = nullptr;
  EverydayMenu* everyday = nullptr;
};

// Adds to the window its extras beyond the two tabs: the chart page (超级按钮3, "生成图表") with
// its hot list, the item list's menu with "查看趋势", the export of both lists ("导出数据", the
// shop list menu), the check box "定时自动更新" with its timer, and the tray notification of
// update runs that stored new items (a run is followed from a click on 加载按钮1 that starts it,
// or from the timer), and the menu button "计划与备份" (import, backups, the timer's schedule).
// Call after the worker buttons are connected, so a click's own handler has
// run when the notifier looks at the worker. Everything is owned by the window.
WindowExtras InstallWindowExtras(MainWindow& window, Store& db, const ExtrasHooks& hooks,
                                 ExtrasOptions options = {});

}  // namespace qinghe
