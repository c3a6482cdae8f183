/*
 * Turns SIGINT, SIGTERM and SIGHUP into a queued quit of the Qt application. The constructor
 * blocks the signals and a watcher thread takes them with sigtimedwait, so no code runs in
 * signal-handler context.
 */
#include "app/quit_on_signals.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <csignal>
#include <ctime>

namespace qinghe {
namespace {

sigset_t QuitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

QuitOnSignals::QuitOnSignals() {
  const sigset_t set = QuitSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::jthread([set](const std::stop_token& stop) {
    const timespec wait{0, 200L * 1000 * 1000};  // looks at the stop five times a second
    while (!stop.stop_requested()) {
      // A timeout returns below zero and loops back to look at the stop; a signal taken before any
      // application exists is dropped.
      if (sigtimedwait(&set, nullptr, &wait) < 0) continue;
      if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
      }
    }
  });
}

QuitOnSignals::~QuitOnSignals() {
  watcher_.request_stop();
  watcher_.join();
}

}  // namespace qinghe
