#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "market/route.h"
#include "market/route_table.h"

namespace qinghe {

class Store;

// How the route of each call kind is chosen: the remembered one with a switch when it is
// retired, or one set for the whole run.
enum class RouteMode { kAuto, kSpec, kCurrent };
std::optional<RouteMode> RouteModeNamed(std::string_view text);  // "auto", "spec", "current"

// The log line of a switch, followed by the API (or page address) now asked.
inline constexpr std::string_view kRouteSwitchedLog = "接口已停用，改用新接口：";

// The settings key remembering a call kind's route: "route_" + CallKindName.
std::string RouteSettingKey(CallKind kind);

// The routes of one run of the program, shared by its workers. Each kind starts on the route
// remembered in the settings (default spec) unless the mode sets one; a call answered as retired
// moves its kind to the other route once per run, and the move is remembered.
class RouteBook {
 public:
  explicit RouteBook(RouteMode mode = RouteMode::kAuto, RouteTable table = BuiltInRouteTable());

  // The route set the kind uses now. `db` (may be null) gives the remembered choice on first use.
  RouteName Chosen(CallKind kind, Store* db);
  const Route& Get(CallKind kind, RouteName name) const { return table_.Get(kind, name); }

  enum class Retired {
    kSwitched,         // this call moved the kind to the other route: log it and ask again
    kSwitchedAlready,  // another call moved it meanwhile: ask again
    kNoSwitch,         // a set mode, or the kind switched once this run already: the call fails
  };
  // A call of `kind` on route `from` was answered as retired. In auto mode the kind moves to the
  // other route once per run, and the choice is written to the settings.
  Retired AfterRetired(CallKind kind, RouteName from, Store* db);

  // What a switch log line names: the API, or the page's path.
  static std::string Address(const Route& route);

 private:
  std::mutex mutex_;
  RouteMode mode_;
  RouteTable table_;
  std::array<std::optional<RouteName>, 4> chosen_;
  std::array<bool, 4> switched_{};
};

}  // namespace qinghe
