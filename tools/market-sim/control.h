#pragma once

#include <httplib.h>

#include "sim_context.h"

namespace qinghe::sim {

// The simulator's own endpoints under /__sim/, answered to loopback clients only:
//   GET    /__sim/health              "ok"
//   GET    /__sim/dataset             the data set (DatasetJson)
//   GET    /__sim/log[?since=SEQ]     the request log as a JSON array
//   DELETE /__sim/log, POST /__sim/log/clear      empty the log
//   GET    /__sim/faults              the fault rules in force
//   POST   /__sim/faults?kind=K[&value=V][&path=P][&count=N][&after=M]   add a rule
//   DELETE /__sim/faults, POST /__sim/faults/clear   remove every rule and any outstanding
//                                                     verification challenge
//   POST   /__sim/notice?page=0|1&text=T                       set a notice page
void HandleControl(SimContext& ctx, const httplib::Request& req, httplib::Response& res);

}  // namespace qinghe::sim
