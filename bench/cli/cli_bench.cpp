// Whole-command timings of qinghe-cli on a store of 1,000 shops and 1,000,000 items:
//   shops                              target: under 1.5 s wall
//   items --no-refresh (100,000 rows)  target: under 2 s wall, peak memory under 300 MiB
// Each iteration starts the program afresh, as a user or a cron job does; wall time and the
// child's peak resident memory and CPU time (wait4 rusage) are reported.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_store_file.h"

extern char** environ;

namespace {

struct Run {
  double seconds = 0;
  double peak_mib = 0;
  double cpu_seconds = 0;  // user + system time of the child
  int status = -1;
};

// Runs qinghe-cli with stdout and stderr sent to /dev/null.
Run RunCli(const std::vector<std::string>& args) {
  const std::string binary = std::string(QINGHE_BIN_DIR) + "/qinghe-cli";
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// The generated store, made once for the whole program.
class LargeStore {
 public:
  LargeStore() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qinghe-cli-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    ok_ = qinghe::bench::GenerateStoreFile(dir_ / "sj.db", {1000, 1000});
  }
  ~LargeStore() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }
  std::string dir() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
  bool ok_ = false;
};

LargeStore& Store() {
  static LargeStore store;
  return store;
}

void Measure(benchmark::State& state, const std::vector<std::string>& command) {
  if (!Store().ok()) {
    state.SkipWithError("could not generate the store");
    return;
  }
  std::vector<std::string> args{"--data-dir", Store().dir()};
  args.insert(args.end(), command.begin(), command.end());
  double peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    const Run run = RunCli(args);
    if (run.status != 0) {
      state.SkipWithError("qinghe-cli failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peak_mib);
    cpu += run.cpu_seconds;
  }
  state.counters["peak_MiB"] = peak;
  // The wall time above includes waiting for a CPU on a shared machine; this is the work itself.
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

void BM_ShopsWith1000ShopsAnd1MItems(benchmark::State& state) {
  Measure(state, {"shops"});
}

// The generated items spread evenly over the 120 days up to 2024-03-10; these twelve days hold
// about 100,000 of them.
void BM_ItemsNoRefresh100kRows(benchmark::State& state) {
  Measure(state, {"items", "--no-refresh", "--from", "2024-02-28", "--to", "2024-03-10"});
}

BENCHMARK(BM_ShopsWith1000ShopsAnd1MItems)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ItemsNoRefresh100kRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
