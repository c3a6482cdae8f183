#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "market/route.h"

namespace qinghe {

// Every route of both sets: the built-ins with the overrides of routes.json.
struct RouteTable {
  std::array<std::array<Route, 2>, 4> routes;

  const Route& Get(CallKind kind, RouteName name) const {
    return routes[static_cast<size_t>(kind)][name == RouteName::kSpec ? 0 : 1];
  }
};

RouteTable BuiltInRouteTable();

// The file beside sj.db that overrides fields of the built-in routes.
inline constexpr std::string_view kRoutesFileName = "routes.json";

// Applies a routes.json text to the built-ins. Its shape:
//   {"current": {"item_list": {"api": "...", "fields": {"item_id": ["itemId"]}}}, "spec": {...}}
// A member it names replaces the built-in's. Each problem (text that is no JSON, an unknown
// route set, call kind, member or field, a value of the wrong type, a bad template or paging
// rule) adds one line naming where it is to `problems`, and the route it is in stays built-in.
RouteTable ReadRouteTable(std::string_view json_text, std::vector<std::string>* problems);

// ReadRouteTable of the file; a missing file gives the built-ins without a problem.
RouteTable LoadRouteTable(const std::filesystem::path& file, std::vector<std::string>* problems);

}  // namespace qinghe
