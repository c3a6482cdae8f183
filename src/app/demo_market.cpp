/*
 * Runs the simulated marketplace for a demo. Start makes a temporary data folder, launches the
 * simulator on port 0 with a fixed seed, reads the port from its first output line, then asks its
 * data set page for a few plain shop names. BaseUrl and DataFolder stay empty until port_ is set,
 * which only a successful Start does. Stop is called by Start first and by the destructor; it ends
 * the process in stages and drops the folder, so one object can be started again.
 */
#include "app/demo_market.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <nlohmann/json.hpp>
#include <string>

#include "web/http_object_request.h"

namespace qinghe {
namespace {

// How many shop names Start keeps for ShopsToTry.
constexpr int kShopsToTry = 3;

// The regular shops of the simulator's data set (its control page /__sim/dataset), first
// `count` of them: those without a fault of their own, which the shop search finds by name.
QStringList ReadShopsToTry(const QString& base_url, int count) {
  HttpObjectParams request;
  request.url = base_url.toStdString() + "/__sim/dataset";
  request.timeout_seconds = 5;
  const HttpObjectResult answer = HttpObjectRequest(request);
  QStringList names;
  // A failed request, or a body that is not an object with a "shops" array, yields an empty list.
  // Start still succeeds in that case.
  if (answer.status != 200) return names;
  const nlohmann::json dataset = nlohmann::json::parse(answer.body, nullptr, false);
  if (!dataset.is_object() || !dataset.contains("shops") || !dataset["shops"].is_array()) {
    return names;
  }
  for (const nlohmann::json& shop : dataset["shops"]) {
    if (names.size() >= count) break;
    // Shops with any non-empty "special" value are skipped. Counting happens first, so at most
    // `count` names are kept.
    if (!shop.is_object() || !shop.value("special", std::string()).empty()) continue;
    const std::string name = shop.value("name", std::string());
    if (!name.empty()) names.push_back(QString::fromStdString(name));
  }
  return names;
}

}  // namespace

DemoMarket::~DemoMarket() {
  Stop();
}

QString DemoMarket::SimulatorBesideProgram() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qinghe-market-sim"));
}

bool DemoMarket::Start(const QString& simulator, QString* error, int timeout_ms) {
  // Stops any earlier run, so a second Start never leaves an older simulator or its folder behind.
  Stop();
  data_ =
      std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("qinghe-demo-XXXXXX")));
  if (!data_->isValid()) {
    if (error) *error = QStringLiteral("cannot create a data folder for the demo");
    data_.reset();
    return false;
  }

  process_ = std::make_unique<QProcess>();
  process_->setProgram(simulator);
  // Port 0 lets the simulator choose a free port, which is why the port has to be read back from
  // its output.
  process_->setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"),
                          QStringLiteral("1")});
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->start();
  if (!process_->waitForStarted(timeout_ms)) {
    if (error) *error = QStringLiteral("cannot start ") + simulator;
    Stop();
    return false;
  }

  // The first line of its output is the port it listens on.
  QDeadlineTimer deadline(timeout_ms);
  // Waits until a whole line is there, the deadline passes or the process exits. Each wait is at
  // least 1 ms, so it never passes a negative time, which QProcess treats as waiting without end.
  while (!process_->canReadLine() && !deadline.hasExpired() &&
         process_->state() == QProcess::Running) {
    process_->waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
  }
  bool ok = false;
  // For example, "54321\n" trims to 54321 and is accepted. "abc", 0 and 70000 all fail.
  const int port = process_->canReadLine() ? process_->readLine().trimmed().toInt(&ok) : 0;
  if (!ok || port <= 0 || port > 65535) {
    if (error) *error = QStringLiteral("the simulator named no port");
    Stop();
    return false;
  }
  port_ = port;
  // Read only after port_ is set, because BaseUrl is empty until then.
  shops_to_try_ = ReadShopsToTry(BaseUrl(), kShopsToTry);
  return true;
}

QString DemoMarket::BaseUrl() const {
  return port_ > 0 ? QStringLiteral("http://127.0.0.1:%1").arg(port_) : QString();
}

QString DemoMarket::DataFolder() const {
  return port_ > 0 && data_ ? data_->path() : QString();
}

void DemoMarket::Stop() {
  if (process_) {
    if (process_->state() != QProcess::NotRunning) {
      // Closing input lets the simulator end by itself. Then terminate and kill follow, each with
      // up to two seconds, so Stop waits at most about six seconds.
      process_->closeWriteChannel();
      if (!process_->waitForFinished(2000)) {
        process_->terminate();
        if (!process_->waitForFinished(2000)) {
          process_->kill();
          process_->waitForFinished(2000);
        }
      }
    }
    process_.reset();
  }
  // Dropping the QTemporaryDir removes the run's folder with it.
  data_.reset();
  port_ = 0;
  shops_to_try_.clear();
}

}  // namespace qinghe
