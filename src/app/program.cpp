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
#include "app/extras/notice_check.h"
#include "app/lists/analysis_tab.h"
#include "app/lists/list_table_model.h"
#include "app/lists/picture_loader.h"
#include "app/lists/shop_chooser_loader.h"
#include "app/lists/shop_name_box.h"
#include "app/login/login_profile.h"
#include "app/login/login_wiring.h"
#include "app/main_window.h"
#include "app/network/network_choice.h"
#include "app/network/proxy_dialog.h"
#include "app/network/window_transport.h"
#include "app/store_choice.h"
#include "app/worker_ports.h"
#include "app/workflow_wiring.h"
#include "browser/browser_host.h"
#include "store/data_folder.h"
#include "store/empty_store.h"
#include "store/settings_store.h"
#include "web/browser_identity.h"
#include "workflows/workflow_context.h"
#include "workflows/workflows.h"

namespace qinghe {
namespace {

// The demo paces its requests faster than the marketplace needs, so a run shows results soon.
constexpr int kDemoPacingMs = 100;

void ConnectPictures(MainWindow& window, PictureLoader& loader) {
  for (ListTableModel* model : {window.ShopList(), window.ItemList()}) {
    QObject::connect(model, &ListTableModel::picturesWanted, &loader, &PictureLoader::Request);
    QObject::connect(&loader, &PictureLoader::pictureReady, model,
                     &ListTableModel::SetPictureForAddress);
  }
}

// Where the proxy's password is kept: the keychain, or the owner-only file beside sj.db; in
// memory only without a data folder.
std::unique_ptr<SecretStore> MakeProxySecrets(const std::filesystem::path& data_folder) {
  if (data_folder.empty()) return std::make_unique<MemorySecretStore>();
  return std::make_unique<KeychainSecretStore>(data_folder / std::string(kSecretFileName));
}

}  // namespace

ProgramContext::ProgramContext() = default;

ProgramContext::~ProgramContext() {
  ProgramExit(*this);
}

bool PrepareProgram(ProgramContext& context, const ProgramOptions& options, QString* error) {
  context.options = options;
  context.market_url = options.market_url;
  context.notice_url = options.notice_url;

  std::filesystem::path explicit_folder = options.data_dir.toStdString();
  if (options.demo) {
    context.demo = std::make_unique<DemoMarket>();
    if (!context.demo->Start(DemoMarket::SimulatorBesideProgram(), error)) {
      context.demo.reset();
      return false;
    }
    context.market_url = context.demo->BaseUrl();
    context.pacing_ms = kDemoPacingMs;
    if (explicit_folder.empty()) explicit_folder = context.demo->DataFolder().toStdString();
  }
  context.data_folder = DataFolder(explicit_folder).value_or(std::filesystem::path());
  // The store and its settings come first: the login launcher, the verification gate and the
  // workflows copy the addresses and the User-Agent when they are made, and the first signed
  // call must already use the remembered application key.
  context.store_opening = OpenWindowStore(context.db, context.data_folder);
  NetworkMode network_mode = NetworkMode::kBrowser;
  std::optional<std::string> stored_proxy;
  if (context.store_opening.open) {
    SetBrowserUserAgent(ReadSetting(context.db, kUserAgentSettingKey).value_or(std::string()));
    ChooseAppKey(context.session, context.db);
    network_mode = NetworkModeOf(ReadSetting(context.db, kNetworkModeSettingKey));
    stored_proxy = ReadSetting(context.db, kProxySettingKey);
  }
  // The proxy before anything starts the embedded browser, which takes it only when it starts.
  context.proxy_secrets = MakeProxySecrets(context.data_folder);
  context.proxy = ProxyOfSetting(stored_proxy, *context.proxy_secrets);
  if (context.proxy.proxy) UseProxyServer(context.proxy.proxy->Shown());
  // After the User-Agent setting: the addresses carry the identity every request presents.
  context.endpoints = EndpointsFor(context.market_url);

  context.pictures = std::make_unique<PictureLoader>(
      context.data_folder.empty() ? std::filesystem::path() : context.data_folder / "pictures",
      DefaultPictureFetch());
  context.window = std::make_unique<MainWindow>();
  context.window->setWindowIcon(QIcon(QStringLiteral(":/qinghe/icon.png")));
  ConnectPictures(*context.window, *context.pictures);
  context.ui_ports = std::make_unique<WorkerPorts>(*context.window, std::stop_token{});
  // The login window on 加载按钮3; the workflows' security checks use its browser profile.
  context.login = WireLoginButton(*context.window, context.session, context.endpoints);
  if (context.proxy.proxy) {
    context.login->UseProxyCredentials({context.proxy.proxy->user, context.proxy.proxy->password});
  }
  if (!context.data_folder.empty()) {
    context.login->UseStoredProfile((context.data_folder / kBrowserProfileFolder).string());
  }
  // Every marketplace request of the workers goes through the chosen transport; the browser's
  // hidden page opens on the marketplace's page origin.
  BrowserTransportOptions browser_options;
  browser_options.page_origin = context.endpoints.h5_pages + "/";
  if (context.proxy.proxy) {
    browser_options.proxy_server = context.proxy.proxy->Shown();
    browser_options.proxy_user = context.proxy.proxy->user;
    browser_options.proxy_password = context.proxy.proxy->password;
  }
  LoginLauncher* login = context.login;
  context.market_transport = std::make_unique<WindowTransport>(
      [login] { return login->Profile().Profile(); }, browser_options, context.proxy.proxy);
  if (!context.proxy.unusable.empty()) {
    context.market_transport->RefuseEveryRequest(context.proxy.unusable);
  }
  context.market_transport->SetMode(options.direct_connection ? NetworkMode::kDirect
                                                              : network_mode);
  context.hooks = WireWorkflows(context);
  InstallNetworkChoice(*context.window, context.db, *context.market_transport);
  InstallExportLoginAction(*context.window, *context.login);
  InstallProxyButton(*context.window, context.db, *context.proxy_secrets,
                     stored_proxy.value_or(std::string()));
  // The workflows' own copy of the settings, read with the others before the window shows:
  // from here on the window reads the store only off the UI thread.
  if (context.store_opening.open && context.workflows) context.workflows->ReloadSettings();
  // 加载按钮4 reloads the shop names; the analysis tab's own handlers.
  context.shop_chooser = new ShopChooserLoader(*context.window, context.db);
  QObject::connect(context.window->ReloadShopsButton(), &QPushButton::clicked, context.shop_chooser,
                   &ShopChooserLoader::Reload);
  WireAnalysisTab(*context.window, QString::fromStdString(context.endpoints.item_page));
  // The notice checks at the end of start-up.
  context.hooks.run_notice_checks = [&context] {
    context.notice_checks = StartNoticeChecks(*context.window, context.notice_url);
  };
  return true;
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
        {.idle =
             [workflows = context.workflows] {
               for (const WorkerKind kind : {WorkerKind::kShopListRefresh, WorkerKind::kAddShop,
                                             WorkerKind::kUpdate, WorkerKind::kAnalysis}) {
                 if (workflows->IsRunning(kind)) return false;
               }
               return true;
             },
         .quit = [](int status) { QCoreApplication::exit(status); }});
    QTimer::singleShot(0, smoke, &DemoSmoke::Start);
  }
  const int status = app.exec();
  ProgramExit(context);
  return status;
}

}  // namespace qinghe
