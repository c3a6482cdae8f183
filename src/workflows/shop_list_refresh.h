#pragma once

#include <string_view>

#include "ports/list_rows.h"
#include "store/store_types.h"
#include "workflows/worker_run.h"

namespace qinghe {

class Store;

// A shop's counts in the four windows of the list for the day `today` ("yyyy-MM-dd" or a full
// time stamp).
ShopCounts CountShop(Store& db, std::string_view shop_id, std::string_view today);

// The list row of a stored shop with its four counts for the day `today`. An empty area shows
// as "未知".
ShopListRow MakeShopListRow(Store& db, const ShopRecord& shop, std::string_view today);

// Rebuilds the shop list from dpjk_dp in table order: disables 加载按钮2, empties the list,
// appends one row per stored shop (in batches, so rows appear while the rest is counted), logs
// "刷新监控店铺数据完毕" and enables 加载按钮2 again. When dpjk_dp cannot be opened the list
// stays empty, nothing is logged and 加载按钮2 stays disabled. The logos are fetched by the list
// itself (each row shows the default picture until its logo arrives).
WorkerOutcome RefreshShopList(const WorkerRun& run);

}  // namespace qinghe
