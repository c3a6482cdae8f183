#include "app/program.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "app/alerts/keychain_secret_store.h"
#include "app/demo_market.h"
#include "app/demo_smoke.h"
#include "app/lists/list_table_model.h"
#include "app/lists/picture_loader.h"
#include "app/lists/shop_chooser_loader.h"
#include "app/lists/shop_name_box.h"
#include "app/login/login_profile.h"
#include "app/main_window.h"
#include "app/network/proxy_setting.h"
#include "app/network/window_transport.h"
#include "app/worker_buttons.h"
#include "app/worker_ports.h"
#include "browser/browser_host.h"
#include "workflows/workflows.h"

namespace qinghe {

ProgramContext::ProgramContext() = default;

ProgramContext::~ProgramContext() {
  ProgramExit(*this);
}

void OnMainWindowCreated(ProgramContext& context) {
  MainWindow& window = *context.window;
  window.resize(window.width(), MainWindow::kCreatedHeight);
  window.WriteLog("程序已正常启动");
  if (context.browser_without_sandbox) window.WriteLog(kNoSandboxLine);

  for (const std::string& line : context.store_opening.log_lines) window.WriteLog(line);
  for (const std::string& line : ProxyStartLines(
           context.proxy,
           context.market_transport && context.market_transport->Mode() == NetworkMode::kBrowser)) {
    window.WriteLog(line);
  }
  if (context.demo) {
    for (const std::string_view line : kDemoLoginHints) window.WriteLog(line);
    const QStringList& shops = context.demo->ShopsToTry();
    if (!shops.isEmpty()) {
      const QString separator = QString::fromUtf8(
          kDemoShopSeparator.data(), static_cast<qsizetype>(kDemoShopSeparator.size()));
      window.WriteLog(std::string(kDemoShopsLine) + shops.join(separator).toStdString());
      window.ShopNames()->setPlaceholderText(
          QString::fromUtf8(kDemoShopPlaceholder.data(),
                            static_cast<qsizetype>(kDemoShopPlaceholder.size())) +
          shops.first());
    }
  }

  // Both lists start without rows or pictures.
  window.ShopList()->Clear();
  window.ItemList()->Clear();

  // The shop list fills on its own worker while the rest of the start-up goes on.
  if (context.hooks.start_shop_list_refresh) context.hooks.start_shop_list_refresh();

  window.ShopListView()->setFocus();
  context.shop_chooser->Reload();
  window.SetRecentDays(30);

  if (context.hooks.run_notice_checks) context.hooks.run_notice_checks();
}

void StopAndJoinWorkers(const WorkflowHooks& hooks, MessageBoxes* boxes) {
  if (hooks.request_stop_all) hooks.request_stop_all();
  if (boxes) boxes->CloseOpenBoxes();
  if (!hooks.all_workers_finished) return;

  // The UI thread never blocks on a worker: a worker may be waiting for a call it made to the
  // UI, which is answered (dropped, since its stop was requested) only while events are
  // processed. This runs after the message loop has ended, when a new QEventLoop would return at
  // once, so events are processed directly; the timer wakes the wait to look again.
  QTimer wake;
  wake.start(10);
  while (!hooks.all_workers_finished()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

void ProgramExit(ProgramContext& context) {
  if (context.exited) return;
  context.exited = true;
  // A notice answer that arrives from here on is not acted on: no box opens while the program
  // closes.
  if (context.notice_checks) context.notice_checks->Cancel();
  StopAndJoinWorkers(context.hooks, context.window ? &context.window->Messages() : nullptr);
  if (context.pictures) context.pictures->Stop();
  context.workflows.reset();  // every worker has ended: this joins at once
  context.hooks = {};
  context.market_transport.reset();  // the hidden page goes before its profile
  context.ui_ports.reset();
  context.shop_chooser = nullptr;  // goes with the window, which waits for its read
  context.window.reset();
  context.pictures.reset();
  context.db.Close();
  context.demo.reset();
}

int ProgramMain(int argc, char** argv) {
  // Before the application object: Chromium's flags, and no sandbox when run as root.
  const bool browser_without_sandbox = PrepareBrowserEnvironment();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qinghe"));
  // No application display name: Qt would append it to every window title, and the boxes'
  // caption is "信息：" alone.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/qinghe/icon.png")));

  const ParsedOptions parsed = ParseProgramOptions(QApplication::arguments());
  if (!parsed.options) {
    std::fputs(parsed.message.toUtf8().constData(), parsed.exit_code == 0 ? stdout : stderr);
    std::fputs("\n", parsed.exit_code == 0 ? stdout : stderr);
    return parsed.exit_code;
  }

  ProgramContext context;
  context.browser_without_sandbox = browser_without_sandbox;
  QString error;
  if (!PrepareProgram(context, *parsed.options, &error)) {
    std::fprintf(stderr, "qinghe: %s\n", error.toUtf8().constData());
    return 1;
  }
  OnMainWindowCreated(context);
  context.window->show();
  if (parsed.options->demo_smoke && context.demo && context.workflows) {
    const QStringList& shops = context.demo->ShopsToTry();
    auto* smoke = new DemoSmoke(
        *context.window, shops.isEmpty() ? std::string() : shops.first().toStdString(),
        {.idle = [workflows = context.workflows] { return !AnyWorkerRunning(*workflows); },
         .quit = [](int status) { QCoreApplication::exit(status); }});
    QTimer::singleShot(0, smoke, &DemoSmoke::Start);
  }
  const int status = app.exec();
  ProgramExit(context);
  return status;
}

}  // namespace qinghe
