#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qinghe::testing {

// A TCP relay on 127.0.0.1 in front of a PostgreSQL server of the test's own, for the faults a
// real server does not make on demand. Every connection is relayed both ways until told
// otherwise.
class PgRelay {
 public:
  // Listens on a free loopback port and relays to 127.0.0.1:`server_port`. Null when it cannot
  // listen.
  static std::unique_ptr<PgRelay> Start(int server_port);
  ~PgRelay();
  PgRelay(const PgRelay&) = delete;
  PgRelay& operator=(const PgRelay&) = delete;

  int Port() const { return port_; }
  // The address of a database through the relay: postgresql://qinghe@127.0.0.1:PORT/NAME.
  std::string Url(const std::string& database) const;

  // Stops relaying in both directions while `frozen`; the connections stay open, as with a
  // server or network that went silent.
  void Freeze(bool frozen) { frozen_ = frozen; }

  // The next time a client sends a statement whose text holds `marker`, the server's answer is
  // held back until it is complete (the server is ready for the next query, so the statement
  // has run and committed), and then that connection is closed on both sides: the statement
  // took effect but its answer never arrived. Once only.
  void CutAfterAnswerTo(const std::string& marker);
  // How many connections were cut that way.
  int Cuts() const { return cuts_; }

 private:
  PgRelay() = default;
  void Accept();
  void Relay(int client, int server);
  // Takes the pending cut rule when `sent` holds its marker.
  bool TakeCutFor(const std::string& sent);

  int listener_ = -1;
  int port_ = -1;
  int server_port_ = -1;
  std::atomic<bool> ending_{false};
  std::atomic<bool> frozen_{false};
  std::atomic<int> cuts_{0};
  std::mutex mutex_;
  std::string cut_marker_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace qinghe::testing
