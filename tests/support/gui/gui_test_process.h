#pragma once

// What one window test program needs around the shared entry (gui_test_main.cpp): steps taken
// before the QApplication exists (the environment Qt and WebEngine read as they start) and
// undone after the tests ran. A program that needs them registers them from a static
// initialiser of its own sources:
//
//   const bool registered = qinghe::testing::SetGuiTestProcess({...});

#include <functional>

namespace qinghe::testing {

struct GuiTestProcess {
  std::function<void()> before_application;
  std::function<void()> after_tests;
  // Whether closing the last window quits the application, as it does in the program; off
  // unless a program's tests depend on it, so a test closing its window ends no event loop.
  bool quit_on_last_window_closed = false;
};

// Sets the program's steps (one set per program); returns true so it can initialise a constant.
bool SetGuiTestProcess(GuiTestProcess process);
// The steps set, or the defaults.
const GuiTestProcess& CurrentGuiTestProcess();

}  // namespace qinghe::testing
