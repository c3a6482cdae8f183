/*
 * Keeps the route set each call kind uses for one run. Chosen and AfterRetired share chosen_ and
 * switched_ under mutex_, while a fixed mode returns before touching them. In auto mode, the first
 * Chosen call loads the remembered setting, and AfterRetired flips a kind at most once per run and
 * writes the new choice back.
 */
#include "market/route_book.h"

#include "store/settings_store.h"
#include "store/store.h"

namespace qinghe {

std::optional<RouteMode> RouteModeNamed(std::string_view text) {
  if (text == "auto") return RouteMode::kAuto;
  if (text == "spec") return RouteMode::kSpec;
  if (text == "current") return RouteMode::kCurrent;
  return std::nullopt;
}

std::string RouteSettingKey(CallKind kind) {
  return "route_" + std::string(CallKindName(kind));
}

RouteBook::RouteBook(RouteMode mode, RouteTable table) : mode_(mode), table_(std::move(table)) {}

// A missing or unreadable setting falls back to spec. The store is read under the lock, so
// concurrent first uses read it once.
RouteName RouteBook::Chosen(CallKind kind, Store* db) {
  if (mode_ == RouteMode::kSpec) return RouteName::kSpec;
  if (mode_ == RouteMode::kCurrent) return RouteName::kCurrent;
  const std::scoped_lock lock(mutex_);
  auto& chosen = chosen_[static_cast<size_t>(kind)];
  if (!chosen) {
    const std::optional<std::string> stored =
        db != nullptr ? db->ReadSetting(RouteSettingKey(kind)) : std::nullopt;
    chosen = stored ? RouteNamed(*stored).value_or(RouteName::kSpec) : RouteName::kSpec;
  }
  return *chosen;
}

// This works even if Chosen was never called: an empty chosen_ entry does not count as already
// switched. The settings write happens after the lock is released.
RouteBook::Retired RouteBook::AfterRetired(CallKind kind, RouteName from, Store* db) {
  if (mode_ != RouteMode::kAuto) return Retired::kNoSwitch;
  RouteName now = from;
  {
    const std::scoped_lock lock(mutex_);
    const size_t k = static_cast<size_t>(kind);
    if (chosen_[k] && *chosen_[k] != from) return Retired::kSwitchedAlready;
    if (switched_[k]) return Retired::kNoSwitch;
    switched_[k] = true;
    now = OtherRoute(from);
    chosen_[k] = now;
  }
  if (db != nullptr) db->WriteSetting(RouteSettingKey(kind), RouteNameText(now));
  return Retired::kSwitched;
}

std::string RouteBook::Address(const Route& route) {
  return route.IsGateway() ? route.api : route.path;
}

}  // namespace qinghe
