// The browser transport against the direct one, on loopback against qinghe-market-sim.
//
// BM_DirectCall / BM_BrowserCall: one signed gateway GET (a new-arrival list page) through
// HttpTransport (libcurl) and through BrowserTransport (a hidden WebEngine page's fetch),
// pacing 0. Counters median_ms and p90_ms are per call; BM_BrowserCall's overhead_ms is its
// median less the direct median. Target: overhead_ms at most 15 (next to the 1 s pace).
//
// BM_HiddenPageMemory: resident memory after the hidden page has served the calls above.
// self_before_qt_mb is this process before Qt starts, self_app_mb after the application object
// (the part a window has anyway), self_mb now; children_rss_mb / children_pss_mb are the
// QtWebEngineProcess children (the zygotes and the renderer forked from one), renderer_pss_mb
// the renderer's share; page_added_pss_mb is
// (self_mb - self_app_mb) + children_pss_mb, the page's cost on top of a window, counting
// shared pages once. Target: page_added_pss_mb at most 150.
//
// BM_CliBrowserStartup: qinghe-cli --browser update over a data folder with one shop, against
// qinghe-market-sim --browser-only, started afresh each iteration. first_request_ms is the time
// from the start of the program to the simulator logging its first request (the hidden page
// opening the origin), first_gateway_ms to its first gateway call. Target: first_request_ms at
// most 2000.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QWebEngineProfile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_host.h"
#include "browser/browser_profile.h"
#include "browser/browser_transport.h"
#include "market/endpoints.h"
#include "market/market_context.h"
#include "market/mtop_get.h"
#include "ports/worker_events.h"
#include "support/market_sim_control.h"
#include "support/market_sim_process.h"
#include "web/browser_identity.h"
#include "web/http_transport.h"
#include "web/session.h"

extern char** environ;

namespace {

using namespace qinghe;
using Clock = std::chrono::steady_clock;

class NullObserver : public WorkerObserver {
 public:
  void OnEvent(const WorkerEvent&) override {}
};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A field of /proc/PID/status or /proc/PID/smaps_rollup in MiB ("VmRSS:", "Pss:"); 0 when absent.
double ProcField(const std::string& file, const std::string& field) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) {
      std::istringstream words(line.substr(field.size()));
      double kib = 0;
      words >> kib;
      return kib / 1024.0;
    }
  }
  return 0;
}

double SelfRssMb() {
  return ProcField("/proc/self/status", "VmRSS:");
}

// The descendants of this process whose name is QtWebEngineProcess (the kernel keeps 15
// characters of it), summed: resident and proportional set sizes in MiB.
struct ChildrenMemory {
  double rss_mb = 0;
  double pss_mb = 0;
  // The processes forked from a zygote: the pages' renderers. (Chromium gives them the zygote's
  // command line, so their kind shows only in who started them.)
  double renderer_pss_mb = 0;
  int count = 0;
};

ChildrenMemory WebEngineChildren() {
  std::vector<std::pair<int, int>> parent_of;  // (pid, ppid)
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    parent_of.emplace_back(std::stoi(name), ppid);
  }
  std::map<int, int> parent(parent_of.begin(), parent_of.end());
  std::set<int> ours = {static_cast<int>(getpid())};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent_of) {
      if (ours.contains(ppid) && ours.insert(pid).second) grew = true;
    }
  }
  ChildrenMemory memory;
  for (int pid : ours) {
    if (pid == getpid()) continue;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream comm(base + "/comm");
    std::string name;
    std::getline(comm, name);
    if (!name.starts_with("QtWebEngine")) continue;
    memory.rss_mb += ProcField(base + "/status", "VmRSS:");
    const double pss = ProcField(base + "/smaps_rollup", "Pss:");
    memory.pss_mb += pss;
    if (parent.at(pid) != getpid()) memory.renderer_pss_mb += pss;
    ++memory.count;
  }
  return memory;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  return values[index];
}

// What main sets up before the benchmarks run, and what they hand on to each other.
struct World {
  std::unique_ptr<testing::MarketSimProcess> sim;
  std::string shop_id;
  Transport* browser = nullptr;
  double self_before_qt_mb = 0;
  double self_app_mb = 0;
  double direct_median_ms = 0;
  bool browser_served = false;
};

World& TheWorld() {
  static World world;
  return world;
}

// Signed list-page calls through `transport`: a few untimed ones (the token, the first
// connection, the origin page), then one per iteration, each timed; bounded by the iteration
// count and, in time, by each request's own limit.
std::vector<double> TimedCalls(benchmark::State& state, Transport& transport) {
  World& world = TheWorld();
  std::vector<double> times;
  if (!world.sim) {
    state.SkipWithError("qinghe-market-sim not available");
    return times;
  }
  NullObserver events;
  Session session;
  MarketContext context;
  context.endpoints = Endpoints::WithMarketBase(world.sim->BaseUrl());
  context.session = &session;
  context.observer = &events;
  context.transport = &transport;
  context.pacing = std::chrono::milliseconds(0);
  context.timeout_seconds = 10;
  const std::string data = "{\"userId\":\"" + world.shop_id + "\",\"curPage\":1,\"pageSize\":30}";
  for (int i = 0; i < 3; ++i) {
    if (!MtopGet(context, kNewArrivalListCall, data, "").ok()) {
      state.SkipWithError("the warm-up call failed");
      return times;
    }
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    const MtopResult result = MtopGet(context, kNewArrivalListCall, data, "");
    times.push_back(Ms(Clock::now() - start));
    if (!result.ok()) {
      state.SkipWithError("a call failed");
      break;
    }
  }
  state.counters["median_ms"] = Percentile(times, 0.5);
  state.counters["p90_ms"] = Percentile(times, 0.9);
  return times;
}

void BM_DirectCall(benchmark::State& state) {
  HttpTransport transport;
  const std::vector<double> times = TimedCalls(state, transport);
  TheWorld().direct_median_ms = Percentile(times, 0.5);
}
BENCHMARK(BM_DirectCall)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrowserCall(benchmark::State& state) {
  World& world = TheWorld();
  if (world.browser == nullptr) {
    state.SkipWithError("the browser did not start");
    return;
  }
  const std::vector<double> times = TimedCalls(state, *world.browser);
  world.browser_served = !times.empty();
  state.counters["overhead_ms"] = Percentile(times, 0.5) - world.direct_median_ms;
}
BENCHMARK(BM_BrowserCall)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HiddenPageMemory(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.browser_served) {
    state.SkipWithError("the hidden page served no calls");
    return;
  }
  ChildrenMemory children;
  double self_mb = 0;
  for (auto _ : state) {
    children = WebEngineChildren();
    self_mb = SelfRssMb();
  }
  state.counters["self_before_qt_mb"] = world.self_before_qt_mb;
  state.counters["self_app_mb"] = world.self_app_mb;
  state.counters["self_mb"] = self_mb;
  state.counters["children"] = children.count;
  state.counters["children_rss_mb"] = children.rss_mb;
  state.counters["children_pss_mb"] = children.pss_mb;
  state.counters["renderer_pss_mb"] = children.renderer_pss_mb;
  state.counters["page_added_pss_mb"] = (self_mb - world.self_app_mb) + children.pss_mb;
}
BENCHMARK(BM_HiddenPageMemory)->Iterations(1);

// ---- qinghe-cli --browser start-up ----

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qinghe-browser-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// This process's environment without what it set up for its own browser, so the program
// prepares its own as it does when a user starts it.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("QTWEBENGINE_") || entry.starts_with("QT_QPA_PLATFORM=")) continue;
    env.push_back(entry);
  }
  return env;
}

pid_t SpawnCli(const std::vector<std::string>& args) {
  const std::string binary = std::string(QINGHE_BIN_DIR) + "/qinghe-cli";
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits up to `limit` for the program to end, then kills it; its exit status, or -1.
int WaitCli(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsGatewayKind(const std::string& kind) {
  return kind == "token" || kind == "list" || kind == "details" || kind == "search";
}

void BM_CliBrowserStartup(benchmark::State& state) {
  std::string error;
  auto sim = testing::MarketSimProcess::Start(
      {"--seed", "7", "--shops", "1", "--items", "6", "--no-specials", "--browser-only"}, &error);
  if (!sim) {
    state.SkipWithError("qinghe-market-sim --browser-only did not start");
    return;
  }
  const testing::MarketSimControl control(sim->port());
  const std::string shop_name = control.Dataset()["shops"][0]["name"];
  TempDir dir;
  const std::vector<std::string> options = {"--data-dir", (dir.path / "data").string(),
                                            "--profile",  (dir.path / "profile").string(),
                                            "--market",   sim->BaseUrl(),
                                            "--pace-ms",  "0",
                                            "--browser"};
  std::vector<std::string> add = options;
  add.insert(add.end(), {"add", shop_name});
  const pid_t adder = SpawnCli(add);
  if (adder < 0 || WaitCli(adder, std::chrono::seconds(60)) != 0) {
    state.SkipWithError("qinghe-cli --browser add failed");
    return;
  }
  std::vector<std::string> update = options;
  update.emplace_back("update");
  std::vector<double> first_request;
  std::vector<double> first_gateway;
  std::vector<double> whole_run;
  for (auto _ : state) {
    control.ClearLog();
    const auto start = Clock::now();
    const pid_t pid = SpawnCli(update);
    if (pid < 0) {
      state.SkipWithError("qinghe-cli did not start");
      break;
    }
    std::optional<double> any;
    std::optional<double> gateway;
    // The log is polled every 5 ms for at most 30 s.
    while (!gateway && Clock::now() - start < std::chrono::seconds(30)) {
      for (const auto& entry : control.Log()) {
        const double at = Ms(Clock::now() - start);
        if (!any) any = at;
        if (!gateway && IsGatewayKind(entry["kind"].get<std::string>())) gateway = at;
      }
      if (!gateway) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int status = WaitCli(pid, std::chrono::seconds(60));
    whole_run.push_back(Ms(Clock::now() - start));
    if (!any || !gateway || status != 0) {
      state.SkipWithError("qinghe-cli --browser update did not reach the marketplace or failed");
      break;
    }
    first_request.push_back(*any);
    first_gateway.push_back(*gateway);
  }
  state.counters["first_request_ms"] = Percentile(first_request, 0.5);
  state.counters["first_gateway_ms"] = Percentile(first_gateway, 0.5);
  state.counters["run_ms"] = Percentile(whole_run, 0.5);
}
BENCHMARK(BM_CliBrowserStartup)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The browser lives on the main thread (Qt's GUI thread); the benchmarks run on a thread of
// their own and ask it through the transport, as the window's and the command line's runs do.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  World& world = TheWorld();
  world.self_before_qt_mb = SelfRssMb();

  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  PrepareBrowserEnvironment();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  int qt_argc = 1;
  char name[] = "browser_bench";
  char* qt_argv[] = {name, nullptr};
  QApplication app(qt_argc, qt_argv);
  world.self_app_mb = SelfRssMb();

  world.sim = testing::MarketSimProcess::Start(
      {"--seed", "7", "--shops", "2", "--items", "6", "--no-specials"});
  if (world.sim)
    world.shop_id = testing::MarketSimControl(world.sim->port()).Dataset()["shops"][0]["id"];

  TempDir profile_dir;
  std::unique_ptr<QWebEngineProfile> profile;
  std::unique_ptr<BrowserTransport> transport;
  if (world.sim && MakeProfileFolder((profile_dir.path / "profile").string())) {
    profile.reset(MakeStoredProfile((profile_dir.path / "profile").string(), nullptr));
    profile->setHttpUserAgent(QString::fromStdString(BrowserUserAgent()));
    BrowserTransportOptions options;
    options.page_origin = world.sim->BaseUrl() + "/";
    transport = std::make_unique<BrowserTransport>(profile.get(), options);
    world.browser = transport.get();
  }

  std::thread runner([&app] {
    benchmark::RunSpecifiedBenchmarks();
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  QApplication::exec();
  runner.join();
  world.browser = nullptr;
  transport.reset();  // the hidden page goes before its profile
  profile.reset();
  world.sim.reset();
  benchmark::Shutdown();
  return 0;
}
