#pragma once

// The window of the browser tests: started as the program starts it up to showing it, against
// the suite's simulator and unpaced, and the check that its workers are done.

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "app/colour_button.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/worker_buttons.h"

namespace qinghe::test {

inline void StartWindow(ProgramContext& context, const QString& data_dir,
                        const std::string& market_url, bool direct = false) {
  ProgramOptions options;
  options.data_dir = data_dir;
  options.market_url = QString::fromStdString(market_url);
  options.direct_connection = direct;
  context.pacing_ms = 0;
  QString error;
  ASSERT_TRUE(PrepareProgram(context, options, &error)) << error.toStdString();
  OnMainWindowCreated(context);
}

// No worker runs and 加载按钮1 shows its idle colour again.
inline bool WindowIdle(const ProgramContext& context) {
  return !AnyWorkerRunning(*context.workflows) &&
         context.window->UpdateButton()->Colour() == kColourOrange;
}

}  // namespace qinghe::test
