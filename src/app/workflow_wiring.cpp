#include "app/workflow_wiring.h"

#include <QPushButton>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/alerts/notify_wiring.h"
#include "app/colour_button.h"
#include "app/extras/unattended_messages.h"
#include "app/extras/window_extras.h"
#include "app/login/login_web_browser.h"
#include "app/login/login_wiring.h"
#include "app/login/window_verification_gate.h"
#include "app/main_window.h"
#include "app/network/window_transport.h"
#include "app/store_choice.h"
#include "app/worker_ports.h"
#include "store/settings_store.h"
#include "workflows/workflows.h"

namespace qinghe {

WorkflowHooks WireWorkflows(ProgramContext& context) {
  WorkflowContext shared;
  shared.endpoints = context.endpoints;
  shared.session = &context.session;
  shared.db = &context.db;
  shared.transport = context.market_transport.get();
  if (context.pacing_ms >= 0) shared.pacing = std::chrono::milliseconds(context.pacing_ms);
  // Each kind of call starts on its remembered route; routes.json beside sj.db may override
  // fields, and each problem with it is one log line.
  std::vector<std::string> route_problems;
  shared.routes = MakeRouteBook("auto", context.data_folder, &route_problems);
  for (const std::string& problem : route_problems) context.window->WriteLog(problem);

  // A security check met by a run waits for the user in the verification window, on the login
  // window's browser profile.
  MainWindow* window = context.window.get();
  LoginLauncher* login = context.login;
  auto* gate = new WindowVerificationGate(
      context.session, shared.endpoints,
      [login] { return std::make_unique<WebLoginBrowser>(login->Profile()); }, window);
  shared.verification = gate;
  // Timed runs tell what they would put in a box through the log and the tray.
  auto* unattended = new UnattendedMessages(*window, nullptr, window);
  shared.unattended_observer = unattended;

  // Each worker run gets its own ports, bound to its stop token; they go with the run.
  UiPortsFactory worker_ports = [window](const std::stop_token& stop) {
    auto ports = std::make_shared<WorkerPorts>(*window, stop);
    return std::shared_ptr<const UiPorts>(ports, &ports->Ports());
  };
  auto workflows = std::make_shared<Workflows>(std::move(shared), context.ui_ports->Ports(),
                                               std::move(worker_ports));
  Workflows* w = workflows.get();
  context.workflows = workflows;

  QObject::connect(window->AddShopButton(), &QPushButton::clicked, window,
                   [w] { w->OnAddShopButton(); });
  QObject::connect(window->UpdateButton(), &QPushButton::clicked, window,
                   [w] { w->OnUpdateButton(); });
  QObject::connect(window->RefreshListButton(), &QPushButton::clicked, window,
                   [w] { w->OnRefreshListButton(); });
  QObject::connect(window, &MainWindow::enableAutoUpdateRequested, window,
                   [w] { w->EnableAutoUpdateOfChecked(); });
  QObject::connect(window, &MainWindow::disableAutoUpdateRequested, window,
                   [w] { w->DisableAutoUpdateOfChecked(); });
  QObject::connect(window, &MainWindow::deleteCheckedRequested, window,
                   [w] { w->DeleteCheckedShops(); });
  QObject::connect(window->AnalysisButton(), &QPushButton::clicked, window,
                   [w] { w->StartAnalysis(); });

  // Extensions (window_extras.h): chart page, list export, timed updates, tray
  // notification. Installed after the worker buttons, so a click on 加载按钮1 has started the
  // worker when the notifier looks.
  ExtrasOptions extras_options;
  extras_options.item_page_origin = QString::fromStdString(context.endpoints.item_page);
  const WindowExtras extras = InstallWindowExtras(
      *window, context.db,
      {.any_worker_running =
           [w] {
             for (WorkerKind kind : {WorkerKind::kShopListRefresh, WorkerKind::kAddShop,
                                     WorkerKind::kUpdate, WorkerKind::kAnalysis}) {
               if (w->IsRunning(kind)) return true;
             }
             return false;
           },
       .update_running = [w] { return w->IsRunning(WorkerKind::kUpdate); },
       .start_update = [w] { w->StartUpdate(RunAttendance::kUnattended); },
       .window_open = [login, gate] { return login->IsOpen() || gate->WindowOpen(); },
       .import_shops =
           [w](std::vector<std::string> entries, std::filesystem::path not_found_file) {
             w->ImportShops(std::move(entries), std::move(not_found_file));
           }},
      std::move(extras_options));
  unattended->SetNotifier(extras.notifier);
  gate->SetAnnounce([notifier = extras.notifier](const QString& text, std::function<void()> open) {
    notifier->ShowNotice(text, std::move(open));
  });
  InstallLightWalkBox(
      *window, [&db = context.db] { return ReadSetting(db, kLightWalkSettingKey) == "1"; },
      [w](bool on) { w->SetLightWalk(on); });
  // Alerts to chat robots, webhooks and e-mail after the runs the tray notifier follows.
  NotifyWiringOptions notify_options;
  notify_options.item_page = context.endpoints.item_page;
  InstallNotifications(*window, context.db, context.data_folder, extras.notifier, notify_options);
  InstallStoreChoiceButton(*window, context.data_folder);

  WorkflowHooks hooks;
  hooks.start_shop_list_refresh = [w] { w->StartShopListRefresh(); };
  // The timed update is switched off first, so it starts nothing while the program ends.
  hooks.request_stop_all = [w, timer = extras.auto_update] {
    timer->SetEnabled(false);
    w->StopAll();
  };
  hooks.all_workers_finished = [w] {
    for (WorkerKind kind : {WorkerKind::kShopListRefresh, WorkerKind::kAddShop, WorkerKind::kUpdate,
                            WorkerKind::kAnalysis}) {
      if (!w->WaitIdle(kind, std::chrono::milliseconds(0))) return false;
    }
    return true;
  };
  return hooks;
}

}  // namespace qinghe
