#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include "ports/ui_ports.h"

namespace qinghe {

// Makes the observer of one worker run, bound to that run's stop token: once the stop is
// requested every event sent to it returns at once without effect. The returned pointer
// owns whatever backs the ports (the window returns its WorkerPorts through an aliasing
// shared_ptr); the worker holds it for its whole run and releases it on its own thread.
// Called on the thread that starts the worker.
using UiPortsFactory = std::function<std::shared_ptr<const UiPorts>(std::stop_token stop)>;

}  // namespace qinghe
