// The entry of every window test program: a real QApplication on the offscreen platform (unless
// QT_QPA_PLATFORM names another), around the program's own steps (gui_test_process.h).
#include <gtest/gtest.h>

#include <QApplication>

#include "support/gui/gui_test_process.h"

int main(int argc, char** argv) {
  const qinghe::testing::GuiTestProcess& steps = qinghe::testing::CurrentGuiTestProcess();
  if (steps.before_application) steps.before_application();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int result = 0;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(steps.quit_on_last_window_closed);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (steps.after_tests) steps.after_tests();
  return result;
}
