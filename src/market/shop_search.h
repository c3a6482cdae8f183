#pragma once

#include <string>
#include <string_view>

#include "market/market_context.h"

namespace qinghe {

class ShopRowSink;

// The shop search address for a name (percent-encoded as UTF-8, letters, digits, "-" and "."
// kept).
std::string ShopSearchUrl(std::string_view shop_search_origin, std::string_view name);

// Searches the marketplace's shops for `name` (already trimmed) and adds the first candidate
// whose name equals it exactly and that the store accepts: the shop row is stored, its logo
// downloaded and the row appended to `rows`, then "[" + name + "]已监控" is logged. Otherwise
// "[" + name + "]添加失败 或已在监控队列" is logged. The answer is parsed as JSON first and the
// HTML character references are resolved in each text read from it, so a reference in one name
// cannot break the answer. A candidate whose medal address carries no seller id ("userid=" with
// an id after it) never matches: such a shop could never be fetched. An empty area is stored
// and shown as "未知". Returns true when a shop was added; false also when the stop was
// requested (then nothing more is stored, shown or logged).
bool AddShopByName(const MarketContext& context, ShopRowSink& rows, std::string_view name);

}  // namespace qinghe
