#pragma once

#include "app/program.h"

namespace qinghe {

// Connects the worker buttons, the data items of 店铺菜单 and the analysis controls to the
// workflows, and returns the hooks the program's start and exit call. Called once by
// PrepareProgram after the window exists.
WorkflowHooks WireWorkflows(ProgramContext& context);

}  // namespace qinghe
