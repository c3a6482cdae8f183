#include "pg_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace qinghe::testing {
namespace {

namespace fs = std::filesystem;

// The bin folder of the newest PostgreSQL under /usr/lib/postgresql (or $QINGHE_PG_BINDIR).
fs::path PgBinFolder() {
  if (const char* chosen = std::getenv("QINGHE_PG_BINDIR")) return chosen;
  fs::path best;
  int best_version = -1;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
    const int version = std::atoi(entry.path().filename().c_str());
    if (version > best_version && fs::exists(entry.path() / "bin" / "initdb")) {
      best_version = version;
      best = entry.path() / "bin";
    }
  }
  return best;
}

bool RunningAsRoot() {
  return geteuid() == 0;
}

// Runs a program (as the postgres user when this process is root), its output appended to
// `log`; true when it exits with status 0.
bool Run(std::vector<std::string> argv, const fs::path& log) {
  if (RunningAsRoot()) argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
  const auto child = ChildProcess::Start(
      std::move(argv), {ChildStream::Null(), ChildStream::Append(log), ChildStream::ToStdout()});
  return child && child->Wait().Succeeded();
}

// A port nobody listens on at the moment of asking.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

std::string ReadFile(const fs::path& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

constexpr std::string_view kFolderPrefix = "qinghe-pg-";
constexpr std::string_view kOwnerFile = "owner.pid";

// True when the test process that wrote the folder's owner file has ended. A folder without the
// file is still being made (or was not made by us) and is left alone.
bool OwnerGone(const fs::path& folder) {
  const std::string text = ReadFile(folder / kOwnerFile);
  if (text.empty()) return false;
  const pid_t owner = static_cast<pid_t>(std::atol(text.c_str()));
  return owner > 0 && kill(owner, 0) != 0 && errno == ESRCH;
}

}  // namespace

void PgServer::StopStaleServers() {
  const fs::path bin = PgBinFolder();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
    if (!entry.path().filename().string().starts_with(kFolderPrefix)) continue;
    if (!OwnerGone(entry.path())) continue;
    // A test process killed before its end left the server running: stopped and removed as
    // the process would have done.
    std::unique_ptr<PgServer> stale(new PgServer());
    stale->bin_ = bin;
    stale->folder_ = entry.path();
    stale->running_ = fs::exists(entry.path() / "data" / "postmaster.pid");
  }
}

std::unique_ptr<PgServer> PgServer::Start(std::string* error) {
  auto fail = [&](const std::string& message) -> std::unique_ptr<PgServer> {
    if (error != nullptr) *error = message;
    return nullptr;
  };
  std::unique_ptr<PgServer> server(new PgServer());
  server->bin_ = PgBinFolder();
  if (server->bin_.empty()) return fail("no initdb under /usr/lib/postgresql (scripts/setup-deps)");

  StopStaleServers();
  std::string pattern =
      (fs::temp_directory_path() / (std::string(kFolderPrefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return fail("mkdtemp failed");
  server->folder_ = pattern;
  if (std::FILE* owner = std::fopen((server->folder_ / kOwnerFile).c_str(), "w")) {
    std::fprintf(owner, "%ld\n", static_cast<long>(getpid()));
    std::fclose(owner);
  }
  if (RunningAsRoot()) {
    const passwd* user = getpwnam("postgres");
    if (user == nullptr) return fail("running as root and no postgres user to run the server");
    if (chown(pattern.c_str(), user->pw_uid, user->pw_gid) != 0) return fail("chown failed");
  }
  // Written by this process; the server writes its own log (postgres.log) as its own user.
  const fs::path log = server->folder_ / "initdb.log";
  const fs::path data = server->folder_ / "data";
  if (!Run({(server->bin_ / "initdb").string(), "-D", data.string(), "-A", "trust", "-U", "qinghe",
            "-E", "UTF8", "--locale=C", "--no-sync"},
           log)) {
    return fail("initdb failed: " + ReadFile(log));
  }
  // A port can be taken between asking and binding; a few tries cover that.
  for (int attempt = 0; attempt < 5 && !server->running_; ++attempt) {
    server->port_ = FreeLoopbackPort();
    server->running_ = server->Ctl("start");
  }
  if (!server->running_) {
    return fail("the server did not start: " + ReadFile(server->folder_ / "ctl.log") +
                ReadFile(server->folder_ / "postgres.log"));
  }
  return server;
}

bool PgServer::Ctl(const std::string& action) {
  std::vector<std::string> argv = {(bin_ / "pg_ctl").string(),
                                   "-D",
                                   (folder_ / "data").string(),
                                   "-l",
                                   (folder_ / "postgres.log").string(),
                                   "-w",
                                   "-t",
                                   "60"};
  if (action == "start") {
    // Loopback TCP only, the socket file in the cluster's own folder, no fsync (a test server
    // holds nothing worth a crash-safe disk).
    argv.insert(argv.end(), {"-o",
                             "-h 127.0.0.1 -p " + std::to_string(port_) + " -k " +
                                 folder_.string() + " -F -c max_connections=80",
                             "start"});
  } else {
    argv.insert(argv.end(), {"-m", "immediate", "stop"});
  }
  return Run(argv, folder_ / "ctl.log");
}

PgServer::~PgServer() {
  // A frozen server could not act on its stop.
  if (paused_) Pause(false);
  if (running_) Ctl("stop");
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::string PgServer::Url(const std::string& database) const {
  return "postgresql://qinghe@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PgServer::CreateDatabase() {
  const std::string name = "test_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
  PGconn* connection = PQconnectdb(Url().c_str());
  bool ok = PQstatus(connection) == CONNECTION_OK;
  if (ok) {
    // The name is made here of digits and underscores only.
    PGresult* result = PQexec(connection, ("CREATE DATABASE " + name).c_str());
    ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
  }
  PQfinish(connection);
  return ok ? Url(name) : std::string();
}

bool PgServer::Pause(bool paused) {
  if (!running_) return false;
  const pid_t postmaster =
      static_cast<pid_t>(std::atol(ReadFile(folder_ / "data" / "postmaster.pid").c_str()));
  if (postmaster <= 0) return false;
  // The postmaster and its children (one backend per connection, the background workers), from
  // /proc: "pid (name) state ppid ...", where the name may hold spaces and parentheses.
  std::vector<pid_t> processes = {postmaster};
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string stat = ReadFile(entry.path() / "stat");
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 4 >= stat.size()) continue;
    const pid_t parent = static_cast<pid_t>(std::atol(stat.c_str() + name_end + 4));
    if (parent == postmaster) processes.push_back(std::atoi(entry.path().filename().c_str()));
  }
  bool all = true;
  for (const pid_t process : processes) {
    if (kill(process, paused ? SIGSTOP : SIGCONT) != 0) all = false;
  }
  paused_ = paused;
  return all;
}

bool PgServer::StopNow() {
  if (!running_) return false;
  running_ = !Ctl("stop");
  return !running_;
}

PgServer* SharedPgServer() {
  static const std::unique_ptr<PgServer> server = [] {
    std::string error;
    auto started = PgServer::Start(&error);
    if (!started) std::cerr << "PostgreSQL test server: " << error << "\n";
    return started;
  }();
  return server.get();
}

}  // namespace qinghe::testing
