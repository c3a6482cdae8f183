#pragma once

#include "store/result_set.h"
#include "store/store_types.h"

namespace qinghe {

// The current row of a "select *" result on dpjk_dp or dpjk_cp, column by column by name.
ShopRecord ReadShopRecord(const ResultSet& rows);
ItemRecord ReadItemRecord(const ResultSet& rows);

}  // namespace qinghe
