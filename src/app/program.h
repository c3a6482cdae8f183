#pragma once

#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/extras/notice_check.h"
#include "app/network/proxy_setting.h"
#include "app/program_options.h"
#include "app/store_choice.h"
#include "app/worker_buttons.h"
#include "market/endpoints.h"
#include "store/chosen_store.h"
#include "store/store.h"
#include "web/session.h"

namespace qinghe {

class DemoMarket;
class LoginLauncher;
class MainWindow;
class MessageBoxes;
class PictureLoader;
class SecretStore;
class ShopChooserLoader;
class WorkerPorts;
class WindowTransport;
class Workflows;

// The program-wide state of one run, created at start and released by ProgramExit.
struct ProgramContext {
  ProgramOptions options;
  std::filesystem::path data_folder;  // empty when no usable folder was found
  QString market_url;                 // base address of the marketplace; empty = the real hosts
  Endpoints endpoints;  // the run's marketplace addresses and identity, worked out once
  QString notice_url;   // base address of the notice pages; empty = no checks
  int pacing_ms = -1;   // pacing override of the demo; -1 = the normal pacing
  ChosenStore db;
  WindowStoreOpening store_opening;  // opened before the window; its lines logged at start-up
  Session session;                   // the marketplace login of this run (login window, workers)
  std::unique_ptr<DemoMarket> demo;
  std::unique_ptr<PictureLoader> pictures;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<WorkerPorts> ui_ports;  // ports for handlers on the UI thread
  WorkflowHooks hooks;
  QPointer<NoticeChecks> notice_checks;       // the start-up notice checks, while they exist
  LoginLauncher* login = nullptr;             // 加载按钮3's login windows; owned by the window
  ShopChooserLoader* shop_chooser = nullptr;  // fills 组合框1; owned by the window
  // What the marketplace requests go through ("网络方式"); outlives the workflows, goes before
  // the window and its login profile.
  std::unique_ptr<WindowTransport> market_transport;
  // "代理": the run's proxy, read at start-up, and where its password is kept.
  RunProxy proxy;
  std::unique_ptr<SecretStore> proxy_secrets;
  bool browser_without_sandbox = false;  // run as root: the embedded browser has no sandbox
  std::shared_ptr<Workflows> workflows;  // the workers behind the buttons
  bool exited = false;

  ProgramContext();
  ~ProgramContext();
};

// The program entry: parses the options, sets the program up, shows MainWindow, runs the message
// loop and ProgramExit. Returns 0 when the loop ends normally, 2 on a usage error, 1 when the
// demo could not start.
int ProgramMain(int argc, char** argv);

// Everything before the window is shown, put together in one place (composition_root.cpp): the
// demo marketplace (for --demo), the data folder, the store and the settings that shape the
// traffic (User-Agent, application key, network mode, proxy), the picture loader, MainWindow
// itself, the login, the transport, the workflows and every feature of the window. False, with
// `error`, when the demo cannot start. Needs a QApplication.
bool PrepareProgram(ProgramContext& context, const ProgramOptions& options, QString* error);

// The start-up sequence once the window exists: height 666, the first log lines (the store's
// among them), the list refresh, focus, the shop chooser (filled when its read arrives), the
// date boxes, the notice checks.
void OnMainWindowCreated(ProgramContext& context);

// The program's end: stops every worker and keeps the UI thread processing events until they
// have ended, stops the picture downloads and the demo, then closes the store. Runs once.
void ProgramExit(ProgramContext& context);

// Requests every worker's stop, closes the message boxes they may have open, and processes
// events until hooks.all_workers_finished() holds.
void StopAndJoinWorkers(const WorkflowHooks& hooks, MessageBoxes* boxes);

}  // namespace qinghe
