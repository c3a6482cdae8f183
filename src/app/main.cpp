#include "app/program.h"
#include "app/quit_on_signals.h"

int main(int argc, char** argv) {
  const qinghe::QuitOnSignals quit_on_signals;  // first: before any thread starts
  return qinghe::ProgramMain(argc, argv);
}
