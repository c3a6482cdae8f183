#include "support/gui/gui_test_process.h"

#include <utility>

namespace qinghe::testing {
namespace {

// Read from a static initialiser of another file: constructed on first use.
GuiTestProcess& Steps() {
  static GuiTestProcess steps;
  return steps;
}

}  // namespace

bool SetGuiTestProcess(GuiTestProcess process) {
  Steps() = std::move(process);
  return true;
}

const GuiTestProcess& CurrentGuiTestProcess() {
  return Steps();
}

}  // namespace qinghe::testing
