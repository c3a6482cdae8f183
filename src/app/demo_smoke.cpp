/*
 * Runs the demo check through the window's own controls. Start types the shop and presses the add
 * button, then a timer polls. Each poll waits for the idle hook and reads the operation log: after
 * the add it presses update, and after the update it judges the result. Finish stops polling,
 * prints the log and the verdict, and calls quit with 0 or 1.
 */
#include "app/demo_smoke.h"

#include <QPlainTextEdit>
#include <cstdio>

#include "app/colour_button.h"
#include "app/lists/shop_name_box.h"
#include "app/main_window.h"

namespace qinghe {

namespace {

// Every step is bounded: two minutes of polls five times a second.
constexpr int kPollMs = 200;
// 600 polls of 200 ms give each step 120 seconds.
constexpr int kPollsPerStep = 600;

}  // namespace

DemoSmoke::DemoSmoke(MainWindow& window, std::string shop, Hooks hooks)
    : QObject(&window), window_(window), shop_(std::move(shop)), hooks_(std::move(hooks)) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &DemoSmoke::Poll);
}

void DemoSmoke::Start() {
  if (shop_.empty()) {
    std::fprintf(stdout, "demo-smoke: the simulated marketplace named no shop\n");
    Finish(false);
    return;
  }
  std::fprintf(stdout, "demo-smoke: adding %s\n", shop_.c_str());
  window_.ShopNames()->setPlainText(QString::fromStdString(shop_));
  window_.AddShopButton()->click();
  step_ = Step::kAdding;
  polls_left_ = kPollsPerStep;
  poll_.start();
}

void DemoSmoke::Poll() {
  // The counter is reset for each step, so the add and the update each get their own 600 polls.
  if (--polls_left_ < 0) {
    std::fprintf(stdout, "demo-smoke: gave up waiting\n");
    Finish(false);
    return;
  }
  // Without an idle hook the check never moves on, and the step ends by timing out.
  if (!hooks_.idle || !hooks_.idle()) return;
  const QString log = window_.LogBox()->toPlainText();
  if (step_ == Step::kAdding) {
    // The workers are idle but no "[shop]已监控" line appeared, so the add is over without the shop
    // being monitored. The check fails at once instead of waiting.
    if (!log.contains(QString::fromStdString("[" + shop_ + "]已监控"))) {
      Finish(false);
      return;
    }
    std::fprintf(stdout, "demo-smoke: updating\n");
    step_ = Step::kUpdating;
    polls_left_ = kPollsPerStep;
    window_.UpdateButton()->click();
    return;
  }
  // Only the update step reaches this line; success means the log reports stored items.
  Finish(log.contains(QStringLiteral("宝贝添加成功")));
}

void DemoSmoke::Finish(bool ok) {
  poll_.stop();
  std::fprintf(stdout, "%s\n", window_.LogBox()->toPlainText().toStdString().c_str());
  std::fprintf(stdout, "demo-smoke: %s\n", ok ? "shop added and updated" : "FAILED");
  std::fflush(stdout);
  if (hooks_.quit) hooks_.quit(ok ? 0 : 1);
}

}  // namespace qinghe
