/*
 * Runs a marketplace call on the route set chosen for its kind, using the context's route book
 * when there is one and the built-in spec routes when there is none. RoutedMtopGet builds the data
 * for the route, signs the call with MakeRouteCall and sends it with MtopGet, keeping MtopGet
 * quiet about retired answers. On a retired answer, MoveOnFromRetired lets the book switch the
 * kind to the other route set, and the call is asked once more there.
 */
#include "market/routed_call.h"

#include "market/route_book.h"

namespace qinghe {

RouteName ChosenRoute(const MarketContext& context, CallKind kind) {
  return context.routes ? context.routes->Chosen(kind, context.db) : RouteName::kSpec;
}

const Route& RouteFor(const MarketContext& context, CallKind kind, RouteName name) {
  return context.routes ? context.routes->Get(kind, name) : BuiltInRoute(kind, name);
}

bool MoveOnFromRetired(const MarketContext& context, CallKind kind, RouteName from,
                       std::string_view log_prefix, std::string_view ret) {
  // Without a book there is never a switch, so the retired failure is always logged and false
  // returned.
  const RouteBook::Retired step = context.routes
                                      ? context.routes->AfterRetired(kind, from, context.db)
                                      : RouteBook::Retired::kNoSwitch;
  if (step == RouteBook::Retired::kSwitched) {
    WriteMarketLog(context, std::string(kRouteSwitchedLog) +
                                RouteBook::Address(RouteFor(context, kind, OtherRoute(from))));
  }
  // Only kSwitched is logged as a switch, but every outcome other than kNoSwitch lets the caller
  // ask again.
  if (step != RouteBook::Retired::kNoSwitch) return true;
  WriteMarketLog(context, std::string(log_prefix) + "获取数据失败（接口已停用）");
  if (!ret.empty()) WriteMarketLog(context, std::string(log_prefix) + " ret:" + std::string(ret));
  return false;
}

RoutedResult RoutedMtopGet(
    const MarketContext& context, CallKind kind,
    const std::function<std::optional<std::string>(const Route&, RouteName)>& make_data,
    std::string_view log_prefix) {
  RouteName name = ChosenRoute(context, kind);
  // At most one switch per call: the second route's retired answer ends it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Route& route = RouteFor(context, kind, name);
    const std::optional<std::string> data = make_data(route, name);
    // A route that cannot be asked ends the call with an empty result, tagged with that route.
    if (!data) return {MtopResult{}, name};
    const RouteCall call = MakeRouteCall(route, kind == CallKind::kItemDetails);
    MtopResult result =
        MtopGet(context, call.View(), *data, log_prefix, /*quiet_when_retired=*/true);
    if (!result.retired) return {std::move(result), name};
    // A second retired answer is logged here and ends the call; there is no second switch.
    if (attempt == 1) {
      WriteMarketLog(context, std::string(log_prefix) + "获取数据失败（接口已停用）");
      return {std::move(result), name};
    }
    if (!MoveOnFromRetired(context, kind, name, log_prefix, result.ret)) {
      return {std::move(result), name};
    }
    name = OtherRoute(name);
  }
  return {MtopResult{}, name};
}

}  // namespace qinghe
