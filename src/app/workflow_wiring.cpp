#include "app/workflow_wiring.h"

namespace qinghe {

// The workers (shop list refresh, add-shop, update, analysis) and the menu actions plug in here:
// each worker run gets a WorkerPorts made with its own stop token, handlers on the UI thread use
// context.ui_ports. Until then the worker buttons and the data menu items do nothing.
WorkflowHooks WireWorkflows(ProgramContext& /*context*/) {
  return {};
}

}  // namespace qinghe
