#pragma once

#include <string>
#include <string_view>

#include "market/market_context.h"
#include "market/shop_input.h"

namespace qinghe {

// The shop search address for a name (percent-encoded as UTF-8, letters, digits, "-" and "."
// kept).
std::string ShopSearchUrl(std::string_view shop_search_origin, std::string_view name);

// Searches the marketplace's shops for `name` (already trimmed) on the shop-search route and
// adds the first candidate whose name equals it exactly and that the store accepts: the shop
// row is stored (with its shop id when the answer gives one), its logo downloaded and the row
// reported (ShopAdded, with the logo's bytes), then "[" + name + "]已监控" is logged. Otherwise
// "[" + name + "]添加失败 或已在监控队列" is logged. The answer is parsed as JSON first and, on
// a route whose texts hold HTML character references, they are resolved in each text read, so
// a reference in one name cannot break the answer. A candidate without a seller id never
// matches: such a shop could never be fetched. An empty area is stored and shown as "未知".
// A search page answering 404 or 410 is retired (see RoutedMtopGet). Returns true when a shop
// was added; false also when the stop was requested (then nothing more is stored, shown or
// logged).
bool AddShopByName(const MarketContext& context, std::string_view name);

// Adds the shop a line of the add box names (ParseShopInput): a name through AddShopByName; a
// shop link or a link with the seller id through the shop-info call; an item link through the
// item's details (and the shop-info call for what they leave out). A found shop is stored and
// shown as a name match is, and "[" + name + "]已监控" logged. A link of another site, or one
// whose shop is not found, logs "[" + link + "]添加失败 或已在监控队列" and a line with the
// reason; nothing is stored.
bool AddShopByLine(const MarketContext& context, std::string_view line);

// What adding the shop of one line came to.
enum class AddLineResult {
  kAdded,
  kAlreadyMonitored,  // the shop the line names is in the store already; nothing stored
  kNotFound,          // no shop found (also: a bad link, a stop, a store that refused the row)
};
struct AddLineOutcome {
  AddLineResult result = AddLineResult::kNotFound;
  std::string seller_id;  // the shop's seller id when one was found (added or already there)
  std::string name;       // and its name as the marketplace gives it
};

// AddShopByLine, telling a shop that is monitored already from one that is not found. A link
// whose shop has a seller id the store holds already counts as monitored (also when the shop's
// name changed since it was added) and is not stored again; the log lines are AddShopByLine's.
AddLineOutcome AddShopFromLine(const MarketContext& context, std::string_view line);

}  // namespace qinghe
