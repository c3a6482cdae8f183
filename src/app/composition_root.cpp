// The one place where the window program is put together. PrepareProgram builds the run's
// parts once, in the order they depend on one another — the data folder, the store and the
// settings that shape the traffic, the endpoints, the proxy, the window, the login, the
// transport, the workflows and the alerts — and hands each feature's Install… only the parts
// that feature needs.
#include <QIcon>
#include <QPushButton>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/alerts/keychain_secret_store.h"
#include "app/alerts/notify_wiring.h"
#include "app/demo_market.h"
#include "app/extras/unattended_messages.h"
#include "app/extras/window_extras.h"
#include "app/lists/analysis_tab.h"
#include "app/lists/list_table_model.h"
#include "app/lists/picture_loader.h"
#include "app/lists/shop_chooser_loader.h"
#include "app/login/login_profile.h"
#include "app/login/login_web_browser.h"
#include "app/login/login_wiring.h"
#include "app/login/window_verification_gate.h"
#include "app/main_window.h"
#include "app/network/network_choice.h"
#include "app/network/proxy_dialog.h"
#include "app/network/window_transport.h"
#include "app/program.h"
#include "app/store_choice.h"
#include "app/worker_buttons.h"
#include "app/worker_ports.h"
#include "browser/browser_host.h"
#include "store/data_folder.h"
#include "store/settings_store.h"
#include "web/browser_identity.h"
#include "workflows/workflow_context.h"
#include "workflows/workflows.h"

namespace qinghe {
namespace {

// The demo paces its requests faster than the marketplace needs, so a run shows results soon.
constexpr int kDemoPacingMs = 100;

// The stored settings that shape the run's traffic, read before anything is made from them.
struct TrafficSettings {
  NetworkMode network_mode = NetworkMode::kBrowser;
  std::optional<std::string> stored_proxy;
};

// --demo starts the simulated marketplace, whose folder is the data folder unless one is given.
bool StartDemo(ProgramContext& context, std::filesystem::path& folder, QString* error) {
  context.demo = std::make_unique<DemoMarket>();
  if (!context.demo->Start(DemoMarket::SimulatorBesideProgram(), error)) {
    context.demo.reset();
    return false;
  }
  context.market_url = context.demo->BaseUrl();
  context.pacing_ms = kDemoPacingMs;
  if (folder.empty()) folder = context.demo->DataFolder().toStdString();
  return true;
}

// The User-Agent and the application key are taken before anything copies them: the login
// launcher, the verification gate and the workflows copy the addresses and the User-Agent when
// they are made, and the first signed call must already use the remembered key.
TrafficSettings ReadTrafficSettings(Store& db, Session& session) {
  TrafficSettings settings;
  SetBrowserUserAgent(db.ReadSetting(kUserAgentSettingKey).value_or(std::string()));
  ChooseAppKey(session, db);
  settings.network_mode = NetworkModeOf(db.ReadSetting(kNetworkModeSettingKey));
  settings.stored_proxy = db.ReadSetting(kProxySettingKey);
  return settings;
}

// Where the proxy's password is kept: the keychain, or the owner-only file beside sj.db; in
// memory only without a data folder.
std::unique_ptr<SecretStore> MakeProxySecrets(const std::filesystem::path& data_folder) {
  if (data_folder.empty()) return std::make_unique<MemorySecretStore>();
  return std::make_unique<KeychainSecretStore>(data_folder / std::string(kSecretFileName));
}

std::unique_ptr<PictureLoader> MakePictureLoader(MainWindow& window,
                                                 const std::filesystem::path& data_folder) {
  auto loader = std::make_unique<PictureLoader>(
      data_folder.empty() ? std::filesystem::path() : data_folder / "pictures",
      DefaultPictureFetch());
  for (ListTableModel* model : {window.ShopList(), window.ItemList()}) {
    QObject::connect(model, &ListTableModel::picturesWanted, loader.get(), &PictureLoader::Request);
    QObject::connect(loader.get(), &PictureLoader::pictureReady, model,
                     &ListTableModel::SetPictureForAddress);
  }
  return loader;
}

// Every marketplace request of the workers goes through the chosen transport; the browser's
// hidden page opens on the marketplace's page origin, on the login window's profile.
std::unique_ptr<WindowTransport> MakeMarketTransport(const Endpoints& endpoints,
                                                     const RunProxy& proxy, LoginLauncher* login,
                                                     NetworkMode mode) {
  BrowserTransportOptions browser_options;
  browser_options.page_origin = endpoints.h5_pages + "/";
  if (proxy.proxy) {
    browser_options.proxy_server = proxy.proxy->Shown();
    browser_options.proxy_user = proxy.proxy->user;
    browser_options.proxy_password = proxy.proxy->password;
  }
  auto transport = std::make_unique<WindowTransport>([login] { return login->Profile().Profile(); },
                                                     browser_options, proxy.proxy);
  if (!proxy.unusable.empty()) transport->RefuseEveryRequest(proxy.unusable);
  transport->SetMode(mode);
  return transport;
}

// What every workflow shares: the addresses, the login, the store, the transport, the pacing
// and the routes (routes.json beside sj.db may override fields; each problem with it is one
// log line).
WorkflowContext WorkflowContextOf(ProgramContext& context) {
  WorkflowContext shared;
  shared.endpoints = context.endpoints;
  shared.session = &context.session;
  shared.db = &context.db;
  shared.transport = context.market_transport.get();
  if (context.pacing_ms >= 0) shared.pacing = std::chrono::milliseconds(context.pacing_ms);
  std::vector<std::string> route_problems;
  shared.routes = MakeRouteBook("auto", context.data_folder, &route_problems);
  for (const std::string& problem : route_problems) context.window->WriteLog(problem);
  return shared;
}

// The workers behind the buttons. A security check met by a run waits for the user in the
// verification window on the login window's profile; timed runs tell what they would put in a
// box through the log and the tray. Each worker run gets its own ports, bound to its stop
// token; they go with the run.
std::shared_ptr<Workflows> MakeWorkflows(WorkflowContext shared, MainWindow& window,
                                         LoginLauncher* login, const UiPorts& ui_ports,
                                         WindowVerificationGate*& gate,
                                         UnattendedMessages*& unattended) {
  gate = new WindowVerificationGate(
      *shared.session, shared.endpoints,
      [login] { return std::make_unique<WebLoginBrowser>(login->Profile()); }, &window);
  shared.verification = gate;
  unattended = new UnattendedMessages(window, nullptr, &window);
  shared.unattended_observer = unattended;
  MainWindow* w = &window;
  UiPortsFactory worker_ports = [w](const std::stop_token& stop) {
    auto ports = std::make_shared<WorkerPorts>(*w, stop);
    return std::shared_ptr<const UiPorts>(ports, &ports->Ports());
  };
  return std::make_shared<Workflows>(std::move(shared), ui_ports, std::move(worker_ports));
}

}  // namespace

bool PrepareProgram(ProgramContext& context, const ProgramOptions& options, QString* error) {
  context.options = options;
  context.market_url = options.market_url;
  context.notice_url = options.notice_url;

  // The data folder, the store and the settings that shape the traffic.
  std::filesystem::path folder = options.data_dir.toStdString();
  if (options.demo && !StartDemo(context, folder, error)) return false;
  context.data_folder = DataFolder(folder).value_or(std::filesystem::path());
  context.store_opening = OpenWindowStore(context.db, context.data_folder);
  const TrafficSettings traffic = context.store_opening.open
                                      ? ReadTrafficSettings(context.db, context.session)
                                      : TrafficSettings{};
  // After the User-Agent setting: the addresses carry the identity every request presents.
  context.endpoints = EndpointsFor(context.market_url);
  // The proxy before anything starts the embedded browser, which takes it only when it starts.
  context.proxy_secrets = MakeProxySecrets(context.data_folder);
  context.proxy = ProxyOfSetting(traffic.stored_proxy, *context.proxy_secrets);
  if (context.proxy.proxy) UseProxyServer(context.proxy.proxy->Shown());

  // The window, its pictures and the login on 加载按钮3, whose browser profile the transport,
  // the verification window and every login share.
  context.window = std::make_unique<MainWindow>();
  MainWindow& window = *context.window;
  window.setWindowIcon(QIcon(QStringLiteral(":/qinghe/icon.png")));
  context.pictures = MakePictureLoader(window, context.data_folder);
  context.ui_ports = std::make_unique<WorkerPorts>(window, std::stop_token{});
  context.login = WireLoginButton(window, context.session, context.endpoints);
  if (context.proxy.proxy) {
    context.login->UseProxyCredentials({context.proxy.proxy->user, context.proxy.proxy->password});
  }
  if (!context.data_folder.empty()) {
    context.login->UseStoredProfile((context.data_folder / kBrowserProfileFolder).string());
  }
  context.market_transport =
      MakeMarketTransport(context.endpoints, context.proxy, context.login,
                          options.direct_connection ? NetworkMode::kDirect : traffic.network_mode);

  // The workflows, and the buttons that start them.
  WindowVerificationGate* gate = nullptr;
  UnattendedMessages* unattended = nullptr;
  context.workflows = MakeWorkflows(WorkflowContextOf(context), window, context.login,
                                    context.ui_ports->Ports(), gate, unattended);
  Workflows& workflows = *context.workflows;
  ConnectWorkerButtons(window, workflows);

  // The extensions: chart page, list export, timed updates, tray notification, everyday menu.
  // Installed after the worker buttons, so a click on 加载按钮1 has started the worker when the
  // notifier looks.
  ExtrasOptions extras_options;
  extras_options.item_page_origin = QString::fromStdString(context.endpoints.item_page);
  LoginLauncher* login = context.login;
  Workflows* w = &workflows;
  const WindowExtras extras = InstallWindowExtras(
      window, context.db,
      {.any_worker_running = [w] { return AnyWorkerRunning(*w); },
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
      window, [&db = context.db] { return db.ReadSetting(kLightWalkSettingKey) == "1"; },
      [w](bool on) { w->SetLightWalk(on); });

  // Alerts to chat robots, webhooks and e-mail after the runs the tray notifier follows.
  NotifyWiringOptions notify_options;
  notify_options.item_page = context.endpoints.item_page;
  InstallNotifications(window, context.db, context.data_folder, extras.notifier, notify_options);

  // The store, network and login controls of the monitoring tab.
  InstallStoreChoiceButton(window, context.data_folder);
  InstallNetworkChoice(window, context.db, *context.market_transport);
  InstallExportLoginAction(window, *context.login);
  InstallProxyButton(window, context.db, *context.proxy_secrets,
                     traffic.stored_proxy.value_or(std::string()));

  // The workflows' own copy of the settings, read with the others before the window shows:
  // from here on the window reads the store only off the UI thread.
  if (context.store_opening.open) workflows.ReloadSettings();
  // 加载按钮4 reloads the shop names; the analysis tab's own handlers.
  context.shop_chooser = new ShopChooserLoader(window, context.db);
  QObject::connect(window.ReloadShopsButton(), &QPushButton::clicked, context.shop_chooser,
                   &ShopChooserLoader::Reload);
  WireAnalysisTab(window, QString::fromStdString(context.endpoints.item_page));

  // What the start and the exit ask of the workers; the notice checks end the start-up.
  context.hooks = WorkflowHooksOf(workflows, extras.auto_update);
  context.hooks.run_notice_checks = [&context] {
    context.notice_checks = StartNoticeChecks(*context.window, context.notice_url);
  };
  return true;
}

}  // namespace qinghe
