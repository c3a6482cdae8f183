#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "market/market_context.h"
#include "market/mtop_get.h"
#include "market/route.h"

namespace qinghe {

// The route set a kind of call uses in this context: the route book's choice, or the classic
// set when the context has no book.
RouteName ChosenRoute(const MarketContext& context, CallKind kind);
const Route& RouteFor(const MarketContext& context, CallKind kind, RouteName name);

// A call was answered as retired on route `from`. True when the kind now uses the other route
// and the caller should ask again (the switch logged once: kRouteSwitchedLog + the new API).
// Otherwise the failure is logged as a failed call with the gateway's words.
bool MoveOnFromRetired(const MarketContext& context, CallKind kind, RouteName from,
                       std::string_view log_prefix, std::string_view ret);

struct RoutedResult {
  MtopResult result;
  RouteName route = RouteName::kSpec;
};

// A signed call of `kind` on its chosen route, its data made for that route by `make_data`
// (nullopt: the route cannot be asked, kFailed). A retired answer moves the kind to the other
// route once (MoveOnFromRetired) and asks again there.
RoutedResult RoutedMtopGet(
    const MarketContext& context, CallKind kind,
    const std::function<std::optional<std::string>(const Route&, RouteName)>& make_data,
    std::string_view log_prefix);

}  // namespace qinghe
