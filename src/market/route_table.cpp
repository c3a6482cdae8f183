/*
 * Builds the table of routes for every call kind and both route sets, starting from the built-ins
 * and overlaying what routes.json changes. LoadRouteTable reads the file with a size cap and hands
 * the text to ReadRouteTable. ReadRouteTable parses the JSON without exceptions and walks the
 * sets, then the call kinds. For each kind it applies the overrides to a copy of the current route
 * through ApplyRoute, and stores the copy only when every member was accepted. Every problem
 * becomes one line in the caller's `problems`, and a full table is always returned.
 */
#include "market/route_table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qinghe {
namespace {

using nlohmann::json;

// Route files are a few kilobytes; anything much larger is not one.
constexpr std::uintmax_t kMaxRoutesFileBytes = 1 << 20;

// The only hosts a route's "host" may name; any other value rejects the route.
constexpr std::array<std::string_view, 4> kHosts = {"shop_search", "shop_search_pc", "h5_api",
                                                    "item_page"};

// Location prefix for problem lines, e.g. set "current", kind "item_list", no member gives
// "routes.json current.item_list".
std::string Where(std::string_view set, std::string_view kind, std::string_view member) {
  std::string where = "routes.json " + std::string(set) + "." + std::string(kind);
  if (!member.empty()) where += "." + std::string(member);
  return where;
}

// Sets a text member; empty on success, else the problem.
std::string SetText(const json& value, std::string& target) {
  if (!value.is_string()) return "应为文本";
  target = value.get<std::string>();
  return {};
}

// A single string becomes a one-element list. An array is collected into a local first, so a
// non-string element leaves `target` untouched.
std::string SetPaths(const json& value, std::vector<std::string>& target) {
  if (value.is_string()) {
    target = {value.get<std::string>()};
    return {};
  }
  if (!value.is_array()) return "应为文本或文本列表";
  std::vector<std::string> paths;
  for (const json& path : value) {
    if (!path.is_string()) return "应为文本或文本列表";
    paths.push_back(path.get<std::string>());
  }
  target = std::move(paths);
  return {};
}

// Applies one route's overrides; empty on success, else "member: problem".
std::string ApplyRoute(CallKind kind, const json& overrides, Route& route) {
  if (!overrides.is_object()) return ": 应为对象";
  // Members are applied in order onto the caller's copy. A failure partway leaves earlier changes
  // only in that copy, which the caller then discards.
  for (const auto& [member, value] : overrides.items()) {
    std::string problem;
    if (member == "host") {
      problem = SetText(value, route.host);
      // The host is assigned before it is checked; an unknown host has already changed
      // `route.host`, but the whole route is dropped.
      if (problem.empty() && std::find(kHosts.begin(), kHosts.end(), route.host) == kHosts.end()) {
        problem = "未知的主机 " + route.host;
      }
    } else if (member == "path") {
      problem = SetText(value, route.path);
    } else if (member == "api") {
      problem = SetText(value, route.api);
      // An interface name may not hold characters that would split or end a URL part.
      if (problem.empty() && route.api.find_first_of("/?#&= ") != std::string::npos) {
        problem = "接口名不能含 / ? # & = 或空格";
      }
    } else if (member == "version") {
      problem = SetText(value, route.version);
    } else if (member == "jsv") {
      problem = SetText(value, route.jsv);
    } else if (member == "query") {
      problem = SetText(value, route.query);
      // The result of CheckTemplate is taken as the problem, so only an empty result accepts the
      // template.
      if (problem.empty()) problem = CheckTemplate(route.query);
    } else if (member == "callback") {
      problem = SetText(value, route.callback);
    } else if (member == "data") {
      problem = SetText(value, route.data);
      if (problem.empty()) problem = CheckTemplate(route.data);
    } else if (member == "next_data") {
      problem = SetText(value, route.next_data);
      if (problem.empty()) problem = CheckTemplate(route.next_data);
    } else if (member == "rows") {
      problem = SetText(value, route.rows);
    } else if (member == "sides") {
      problem = SetPaths(value, route.sides);
    } else if (member == "paging") {
      problem = SetText(value, route.paging);
      if (problem.empty() && route.paging != kPagingCursor && route.paging != kPagingHasNext &&
          route.paging != kPagingNone) {
        problem = "应为 cursor、has_next 或 none";
      }
    } else if (member == "page_size") {
      // Range checked as int64 before narrowing to int. 0 and 101 are rejected, and so is
      // 5000000000 rather than wrapping; 1 to 100 pass.
      if (!value.is_number_integer() || value.get<int64_t>() < 1 || value.get<int64_t>() > 100) {
        problem = "应为 1 到 100 的整数";
      } else {
        route.page_size = value.get<int>();
      }
    } else if (member == "charset") {
      problem = SetText(value, route.charset);
      if (problem.empty() && route.charset != "gbk" && route.charset != "utf-8") {
        problem = "应为 gbk 或 utf-8";
      }
    } else if (member == "html_text") {
      if (!value.is_boolean()) {
        problem = "应为 true 或 false";
      } else {
        route.html_text = value.get<bool>();
      }
    } else if (member == "fields") {
      if (!value.is_object()) {
        problem = "应为对象";
      } else {
        // Which field names are allowed depends on the call kind.
        const auto& names = RouteFieldNames(kind);
        // Only the named fields are replaced in `route.fields`; fields not named keep their
        // built-in paths.
        for (const auto& [field, paths] : value.items()) {
          if (std::find(names.begin(), names.end(), field) == names.end()) {
            // Returns at once with a "fields.<name>" prefix instead of going through `problem`, so
            // the bad field, not just "fields", is named.
            return std::string("fields.").append(field).append(": 未知的字段");
          }
          if (std::string p = SetPaths(paths, route.fields[field]); !p.empty()) {
            return std::string("fields.").append(field).append(": ").append(p);
          }
        }
      }
    } else {
      problem = "未知的项目";
    }
    if (!problem.empty()) return std::string(member).append(": ").append(problem);
  }
  // Cross-member rules are checked on the merged route, so an override may rely on built-in values
  // for the members it leaves out.
  if (route.IsGateway() && (route.version.empty() || route.callback.empty())) {
    return "api: 网关接口需要 version 和 callback";
  }
  if (!route.IsGateway() && route.path.empty()) return "path: 网页接口需要 path";
  return {};
}

}  // namespace

// Each kind gets [spec, current] at indices 0 and 1, the same order RouteTable::Get reads.
RouteTable BuiltInRouteTable() {
  RouteTable table;
  for (const CallKind kind : kCallKinds) {
    table.routes[static_cast<size_t>(kind)] = {BuiltInRoute(kind, RouteName::kSpec),
                                               BuiltInRoute(kind, RouteName::kCurrent)};
  }
  return table;
}

// `problems` is dereferenced without a check, so it must not be null.
RouteTable ReadRouteTable(std::string_view json_text, std::vector<std::string>* problems) {
  RouteTable table = BuiltInRouteTable();
  // With exceptions off, text that is not JSON yields a discarded value instead of throwing.
  const json root = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) {
    problems->push_back("routes.json 不是有效的 JSON 对象，使用内置接口");
    return table;
  }
  for (const auto& [set, kinds] : root.items()) {
    const auto name = RouteNamed(set);
    if (!name) {
      problems->push_back("routes.json " + set + ": 未知的接口组（应为 spec 或 current），已忽略");
      continue;
    }
    if (!kinds.is_object()) {
      problems->push_back("routes.json " + set + ": 应为对象，使用内置接口");
      continue;
    }
    for (const auto& [kind_name, overrides] : kinds.items()) {
      const auto kind = CallKindNamed(kind_name);
      if (!kind) {
        problems->push_back(Where(set, kind_name, {}) +
                            ": 未知的调用类型（应为 shop_search、shop_by_link、item_list 或 "
                            "item_details），已忽略");
        continue;
      }
      // The copy starts from the table's current entry, the built-in, so a rejected override
      // leaves that entry as it was.
      Route route = table.Get(*kind, *name);
      const std::string problem = ApplyRoute(*kind, overrides, route);
      if (!problem.empty()) {
        problems->push_back(Where(set, kind_name, {}) + "." + problem + "，使用内置接口");
        continue;
      }
      // Same index rule as RouteTable::Get: spec at 0, current at 1.
      table.routes[static_cast<size_t>(*kind)][*name == RouteName::kSpec ? 0 : 1] =
          std::move(route);
    }
  }
  return table;
}

RouteTable LoadRouteTable(const std::filesystem::path& file, std::vector<std::string>* problems) {
  std::error_code error;
  // A file that is absent, or whose existence cannot be checked, gives the built-ins and adds no
  // problem.
  if (!std::filesystem::exists(file, error)) return BuiltInRouteTable();
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // The cap is 1 << 20 = 1048576 bytes; a size error is reported the same way as an oversized
  // file.
  if (error || size > kMaxRoutesFileBytes) {
    problems->push_back("routes.json 无法读取或过大，使用内置接口");
    return BuiltInRouteTable();
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A stream that ended in failure without reaching end-of-file is treated as unreadable.
  if (!in && !in.eof()) {
    problems->push_back("routes.json 无法读取，使用内置接口");
    return BuiltInRouteTable();
  }
  return ReadRouteTable(text.str(), problems);
}

}  // namespace qinghe
