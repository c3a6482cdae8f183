/*
 * Builds the window's extra features in one call and returns pointers to them, all parented to the
 * window. The tray notifier is made first so that the button click and the timer's updateStarted
 * can both be routed to it. The timer must exist before the check box and the everyday menu, which
 * take it by reference.
 */
#include "app/extras/window_extras.h"

#include <QCheckBox>

#include "app/charts/chart_tab.h"
#include "app/charts/item_trend_window.h"
#include "app/colour_button.h"
#include "app/main_window.h"

namespace qinghe {

WindowExtras InstallWindowExtras(MainWindow& window, Store& db, const ExtrasHooks& hooks,
                                 ExtrasOptions options) {
  WindowExtras extras;
  extras.charts = InstallChartTab(window, db, options.choose_save_path, options.item_page_origin);
  extras.trend_menu = new ItemTrendMenu(window, db, options.choose_save_path);
  extras.exporter = InstallListExport(window, options.choose_save_path);

  extras.notifier = new TrayNotifier(window, db, hooks.update_running,
                                     std::move(options.show_notification), &window);
  TrayNotifier* notifier = extras.notifier;
  // Connected after the button's own handler: when the click has started the worker, follow it.
  QObject::connect(window.UpdateButton(), &QPushButton::clicked, notifier,
                   [notifier, running = hooks.update_running] {
                     // Qt runs slots in connection order, so the button's own handler has already
                     // tried to start the run. The notifier follows only when the update worker
                     // really is running, and an empty hook means it never follows.
                     if (running && running()) notifier->OnUpdateStarted();
                   });

  extras.auto_update =
      new AutoUpdateTimer({.any_worker_running = hooks.any_worker_running,
                           .start_update = hooks.start_update,
                           .window_open = hooks.window_open,
                           .log = [&window](const std::string& line) { window.WriteLog(line); },
                           .now = {}},
                          options.auto_update_interval, &window);
  QObject::connect(extras.auto_update, &AutoUpdateTimer::updateStarted, notifier,
                   &TrayNotifier::OnUpdateStarted);
  extras.auto_update_box = InstallAutoUpdateBox(window, db, *extras.auto_update);
  extras.everyday =
      new EverydayMenu(window, db, *extras.auto_update,
                       {hooks.import_shops, options.choose_save_path, options.choose_open_path});
  return extras;
}

}  // namespace qinghe
