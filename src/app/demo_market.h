#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace qinghe {

// The simulated marketplace of a --demo run: qinghe-market-sim started from the folder of the
// running program on a free loopback port, with a fresh data folder for this run only. Stopped
// (and the folder removed) when this object goes.
class DemoMarket {
 public:
  DemoMarket() = default;
  ~DemoMarket();
  DemoMarket(const DemoMarket&) = delete;
  DemoMarket& operator=(const DemoMarket&) = delete;

  // Starts `simulator` and reads the port it prints on its first line (waiting at most
  // `timeout_ms`). False, with `error` set, when it cannot be started or names no port.
  bool Start(const QString& simulator, QString* error, int timeout_ms = 10000);

  // "http://127.0.0.1:PORT"; empty before a successful Start.
  QString BaseUrl() const;
  // The fresh data folder of the run; empty before a successful Start.
  QString DataFolder() const;

  // Closes the simulator's input (it ends on end of input), then ends it if it lingers.
  void Stop();

  // The simulator beside the running program.
  static QString SimulatorBesideProgram();

 private:
  std::unique_ptr<QProcess> process_;
  std::unique_ptr<QTemporaryDir> data_;
  int port_ = 0;
};

}  // namespace qinghe
