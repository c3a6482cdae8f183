#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace qinghe::testing {

// A PostgreSQL server of the test's own: a cluster made with initdb in a temporary folder,
// listening on 127.0.0.1 only on a free port, stopped and removed when the object goes away.
// Run as root (CI, containers), the cluster belongs to the "postgres" system user, since the
// server refuses to run as root. The binaries come from Debian's postgresql package
// (/usr/lib/postgresql/<version>/bin, the newest version there).
class PgServer {
 public:
  // Null, with the reason in `error`, when the server cannot be made or started.
  static std::unique_ptr<PgServer> Start(std::string* error = nullptr);

  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  int Port() const { return port_; }
  // The address of a database: postgresql://qinghe@127.0.0.1:PORT/NAME.
  std::string Url(const std::string& database = "postgres") const;
  // Creates a new, empty database and returns its address; empty on failure.
  std::string CreateDatabase();

  // Freezes (SIGSTOP) or thaws (SIGCONT) the server and every process of it: a server that
  // stops answering without closing its connections, as a hung machine does.
  bool Pause(bool paused);
  // Stops the server at once (immediate shutdown): its clients' connections end and new ones
  // are refused.
  bool StopNow();

 private:
  PgServer() = default;
  // Stops the servers, and removes the folders, of test processes that were killed before they
  // could (each folder names its process); run before a new server is made.
  static void StopStaleServers();
  bool Ctl(const std::string& action);

  std::filesystem::path folder_;
  std::filesystem::path bin_;
  int port_ = -1;
  int databases_ = 0;
  bool running_ = false;
  bool paused_ = false;
};

// One server for the whole test program, started on first use (null when it cannot start; the
// reason goes to the test log).
PgServer* SharedPgServer();

}  // namespace qinghe::testing
