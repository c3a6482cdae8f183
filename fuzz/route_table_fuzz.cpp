// The routes.json reader and the templates of whatever routes it accepts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "market/route_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> problems;
  const qinghe::RouteTable table = qinghe::ReadRouteTable(text, &problems);
  // Whatever the text, every problem ReadRouteTable reports must begin with "routes.json".
  for (const std::string& problem : problems) FUZZ_CHECK(problem.starts_with("routes.json"));

  qinghe::TemplateValues values;
  // The values mix pieces of the input with a quote and a backslash in item_id, so expansion meets
  // characters that are special in JSON text.
  values.query = std::string(text.substr(0, 16));
  values.shop_id = "123";
  values.seller_id = std::string(text.substr(0, 8));
  values.item_id = "\"\\";
  values.last_id = "1";
  values.last_time = "2";
  values.page = 2;
  for (const qinghe::CallKind kind : qinghe::kCallKinds) {
    for (const qinghe::RouteName name : {qinghe::RouteName::kSpec, qinghe::RouteName::kCurrent}) {
      // Both route names are looked up for every call kind, whether or not the table read gave
      // that route.
      const qinghe::Route& route = table.Get(kind, name);
      // An accepted route's templates are well formed, so they always expand.
      for (const std::string* tmpl : {&route.data, &route.next_data}) {
        FUZZ_CHECK(qinghe::CheckTemplate(*tmpl).empty());
        const auto expanded = qinghe::ExpandTemplate(*tmpl, values);
        // Expansion may give nothing only for a template holding "#}"; every other accepted
        // template must expand with these values.
        FUZZ_CHECK(expanded.has_value() || tmpl->find("#}") != std::string::npos);
      }
      if (route.IsGateway()) {
        // For a gateway route, the built call's path must start with "/h5/" and its query must end
        // with "&data=".
        const qinghe::RouteCall call = qinghe::MakeRouteCall(route, false);
        FUZZ_CHECK(call.path.starts_with("/h5/"));
        FUZZ_CHECK(call.query_tail.ends_with("&data="));
      }
    }
  }
  return 0;
}
