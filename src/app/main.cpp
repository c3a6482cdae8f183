#include "app/program.h"

int main(int argc, char** argv) {
  return qinghe::ProgramMain(argc, argv);
}
