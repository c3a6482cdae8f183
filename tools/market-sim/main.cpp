// qinghe-market-sim: the simulated marketplace on loopback. Prints the chosen port on the
// first line of stdout, then serves until killed or until stdin reaches end of file.
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include "sim_options.h"
#include "sim_server.h"

int main(int argc, char** argv) {
  using namespace qinghe::sim;
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  bool help = false;
  const auto options = ParseSimOptions(argc, argv, &error, &help);
  if (!options) {
    std::fputs(error.c_str(), help ? stdout : stderr);
    std::fputc('\n', help ? stdout : stderr);
    return help ? 0 : 2;
  }
  if (options->cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(options->cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("qinghe-market-sim: --cpu");
  }

  SimServer server(*options);
  if (!server.Start(&error)) {
    std::fprintf(stderr, "qinghe-market-sim: %s\n", error.c_str());
    return 1;
  }
  if (options->tls && !options->cert_out.empty()) {
    std::ofstream out(options->cert_out, std::ios::binary | std::ios::trunc);
    out << server.cert_pem();
    if (!out.flush()) {
      std::fprintf(stderr, "qinghe-market-sim: cannot write %s\n", options->cert_out.c_str());
      return 1;
    }
  }
  std::printf("%d\n", server.port());
  std::fflush(stdout);
  std::fprintf(stderr, "qinghe-market-sim: serving %s (seed %llu)\n",
               server.context().origin.c_str(), static_cast<unsigned long long>(options->seed));

  // Closing stdin stops the server. The watcher is joined once it has begun stopping, so it is
  // out of Stop() before the server is destroyed; when the server ends on its own, the watcher
  // is still blocked reading stdin and is left to end with the process.
  std::atomic<bool> stdin_closed = false;
  std::thread watcher;
  if (options->watch_stdin) {
    watcher = std::thread([&server, &stdin_closed] {
      char buffer[256];
      while (true) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
      }
      stdin_closed = true;
      server.Stop();
    });
  }
  const bool served = server.Run();
  if (watcher.joinable()) {
    if (stdin_closed) {
      watcher.join();
    } else {
      watcher.detach();
    }
  }
  return served ? 0 : 1;
}
