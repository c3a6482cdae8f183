// The readers of today's answers: the gateway check, every field of today's list, details and
// shop-info routes, the PC search page's JSONP, and the add box's link reader.
#include <cstdint>
#include <string>
#include <string_view>

#include "data/json_document.h"
#include "fuzz_check.h"
#include "market/answer_fields.h"
#include "market/mtop_call.h"
#include "market/route.h"
#include "market/shop_input.h"

namespace {

using qinghe::CallKind;
using qinghe::RouteName;

// Every field of the route, each path with its nested documents and cuts.
void ReadAll(const qinghe::JsonDocument& doc, const qinghe::Route& route, std::string_view base) {
  for (const auto& [field, paths] : route.fields) {
    const std::string value = qinghe::ReadRouteField(doc, paths, base);
    // A field that reads a value reads it from one of its paths.
    if (!value.empty()) FUZZ_CHECK(!paths.empty());
  }
}

void Gateway(CallKind kind, std::string_view answer) {
  const qinghe::Route& route = qinghe::BuiltInRoute(kind, RouteName::kCurrent);
  const qinghe::RouteCall call = qinghe::MakeRouteCall(route, kind == CallKind::kItemDetails);
  const qinghe::MtopAnswerCheck check = qinghe::CheckMtopAnswer(call.View(), answer, answer);
  if (check.status != qinghe::MarketStatus::kOk) return;
  if (route.rows.empty()) {
    ReadAll(check.answer, route, {});
    return;
  }
  // Bounded by the rows really there, as the walk is.
  const int rows = check.answer.GetCountPresent(route.rows);
  for (int r = 0; r < rows && r < 200; ++r) {
    ReadAll(check.answer, route, route.rows + "[" + std::to_string(r) + "]");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  Gateway(CallKind::kItemList, answer);
  Gateway(CallKind::kItemDetails, answer);
  Gateway(CallKind::kShopByLink, answer);

  const qinghe::Route& search = qinghe::BuiltInRoute(CallKind::kShopSearch, RouteName::kCurrent);
  qinghe::JsonDocument page;
  if (page.Parse(qinghe::JsonOfPage(answer))) {
    const int rows = page.GetCountPresent(search.rows);
    for (int r = 0; r < rows && r < 200; ++r) {
      ReadAll(page, search, search.rows + "[" + std::to_string(r) + "]");
    }
  }

  const qinghe::ShopInput input = qinghe::ParseShopInput(answer);
  if (input.kind == qinghe::ShopInputKind::kItemLink) {
    FUZZ_CHECK(!input.item_id.empty() &&
               input.item_id.find_first_not_of("0123456789") == std::string::npos);
  }
  if (input.kind == qinghe::ShopInputKind::kShopLink) FUZZ_CHECK(!input.shop_id.empty());
  return 0;
}
