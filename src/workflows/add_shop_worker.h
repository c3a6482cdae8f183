#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "workflows/worker_run.h"

namespace qinghe {

// The lines of the shop-name box: split at every LF, with every CR dropped first (a text box
// gives LF; pasted text may hold CR LF). A piece between two separators counts even when empty;
// the piece after the last separator counts only when it is not empty; an empty text gives no
// pieces. The pieces are not trimmed here.
std::vector<std::string> SplitShopNames(std::string_view text);

// Runs the shop search for every name in order, each trimmed of spaces, driving 进度条1
// (maximum = number of names, position = name number). A name that finds no shop does not stop
// the others. At the end the bar goes to its maximum and 加载按钮 shows "添加店铺监控" in teal
// again. kFailed when some name added no shop.
WorkerOutcome AddShopWorker(const WorkerRun& run, const std::vector<std::string>& names);

}  // namespace qinghe
