// The environment WebEngine reads as it starts: set before the test program's QApplication.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <string>

#include "browser/browser_host.h"
#include "support/gui/gui_test_process.h"

namespace {

void PrepareBrowserTestProcess() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Nothing of Chromium's own reaches beyond this machine, and no GPU is needed offscreen.
  setenv("QTWEBENGINE_CHROMIUM_FLAGS",
         (std::string(qinghe::kQuietChromiumFlags) + " --disable-gpu").c_str(), 1);
  qinghe::PrepareBrowserEnvironment();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

const bool registered = qinghe::testing::SetGuiTestProcess({PrepareBrowserTestProcess, {}});

}  // namespace
