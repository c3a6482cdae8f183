/*
 * Serves the /__sim/ control endpoints and refuses any non-loopback remote address with 403 before
 * the path is read. Each branch matches path and method exactly, reads its query parameters and
 * writes JSON through Json or Error. Fault rules, challenges, the log, the details day, released
 * items and notices all live in the shared SimContext, so the marketplace handlers see changes on
 * their next requests.
 */
#include "control.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <mutex>

#include "dataset_json.h"
#include "listing.h"

namespace qinghe::sim {
namespace {

// Accepts 127.x, ::1 and IPv4-mapped 127.x addresses.
bool IsLoopback(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

void Json(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json;charset=UTF-8");
}

void Error(httplib::Response& res, int status, const std::string& message) {
  Json(res, status, nlohmann::json{{"error", message}}.dump());
}

std::string FaultsJson(const SimContext& ctx) {
  nlohmann::json out = nlohmann::json::array();
  for (const FaultRule& rule : ctx.faults.Snapshot()) {
    out.push_back({{"kind", FaultKindName(rule.kind)},
                   {"value", rule.value},
                   {"path", rule.path_prefix},
                   {"after", rule.after},
                   {"remaining", rule.remaining}});
  }
  return out.dump();
}

constexpr int kMaxClockDays = 3650;

// The clock the details answer for: whole days after the start, and that day's midnight.
std::string ClockJson(const SimContext& ctx) {
  // Days 2 gives todayStart as today_start plus 172800.
  const int days = ctx.details_day.load();
  return nlohmann::json{{"days", days},
                        {"todayStart", ctx.data.today_start + int64_t{86400} * days}}
      .dump();
}

}  // namespace

void HandleControl(SimContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!IsLoopback(req.remote_addr)) return Error(res, 403, "loopback only");
  const std::string& path = req.path;
  const std::string& method = req.method;

  if (path == "/__sim/health") {
    res.set_content("ok", "text/plain");
  } else if (path == "/__sim/dataset" && method == "GET") {
    // call_once builds the data set text once, even under concurrent first requests; the cached
    // text is never rebuilt.
    std::call_once(ctx.dataset_json_once, [&] { ctx.dataset_json = DatasetJson(ctx); });
    Json(res, 200, ctx.dataset_json);
  } else if (path == "/__sim/log" && method == "GET") {
    uint64_t since = 0;
    if (req.has_param("since")) {
      const std::string text = req.get_param_value("since");
      // The parse result is ignored, so "abc" leaves since at 0 and "12x" reads as 12.
      std::from_chars(text.data(), text.data() + text.size(), since);
    }
    Json(res, 200, ctx.log.ToJson(since));
  } else if ((path == "/__sim/log" && method == "DELETE") ||
             (path == "/__sim/log/clear" && method == "POST")) {
    ctx.log.Clear();
    Json(res, 200, "{\"cleared\":true}");
  } else if (path == "/__sim/faults" && method == "GET") {
    Json(res, 200, FaultsJson(ctx));
  } else if (path == "/__sim/faults" && method == "POST") {
    std::string text;
    // Re-encodes the request's parameters as a query string, joined by "&", so ParseFaultRule
    // reads one text form.
    for (const auto& [name, value] : req.params) {
      if (!text.empty()) text += '&';
      text += name + "=" + httplib::detail::encode_query_param(value);
    }
    std::string why;
    const auto rule = ParseFaultRule(text, &why);
    // An invalid rule is answered 400 with ParseFaultRule's reason and adds nothing.
    if (!rule) return Error(res, 400, why);
    ctx.faults.Add(*rule);
    Json(res, 200, FaultsJson(ctx));
  } else if ((path == "/__sim/faults" && method == "DELETE") ||
             (path == "/__sim/faults/clear" && method == "POST")) {
    ctx.faults.Clear();
    // Clearing also drops any outstanding challenge, which a fault may have raised.
    ctx.challenges.Clear();  // an outstanding challenge ends with the faults that raised it
    Json(res, 200, "[]");
  } else if (path == "/__sim/clock" && method == "GET") {
    Json(res, 200, ClockJson(ctx));
  } else if (path == "/__sim/clock" && method == "POST") {
    const std::string text = req.has_param("days") ? req.get_param_value("days") : "";
    int days = -1;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), days);
    // The whole text must be digits in range, so "", "5d", "-1" and "3651" all give 400.
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || days < 0 ||
        days > kMaxClockDays) {
      return Error(res, 400, "days must be a whole number from 0 to 3650");
    }
    ctx.details_day.store(days);
    Json(res, 200, ClockJson(ctx));
  } else if (path == "/__sim/growth" && method == "GET") {
    Json(res, 200, GrowthJson(ctx.data, ctx.growth));
  } else if (path == "/__sim/release" && method == "POST") {
    // Puts `count` new items at the top of a shop's lists (shop by seller id or shop id).
    const std::string shop = req.has_param("shop") ? req.get_param_value("shop") : "";
    // count defaults to 1; "0" or any non-number gives 400.
    const std::string text = req.has_param("count") ? req.get_param_value("count") : "1";
    int count = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), count);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || count < 1) {
      return Error(res, 400, "count must be a whole number above 0");
    }
    size_t index = 0;
    // The shop is looked up as a seller id first, then as a shop id.
    if (const auto by_seller = ctx.data.shop_by_id.find(shop);
        by_seller != ctx.data.shop_by_id.end()) {
      index = by_seller->second;
    } else if (const auto by_shop = ctx.data.shop_by_shop_id.find(shop);
               by_shop != ctx.data.shop_by_shop_id.end()) {
      index = by_shop->second;
    } else {
      return Error(res, 404, "no such shop");
    }
    const std::vector<std::string> ids = ReleaseItems(ctx, index, static_cast<size_t>(count));
    // Answers with the new item ids and the shop's released count from ReleasedCount.
    Json(res, 200, nlohmann::json{{"released", ids}, {"listed", ReleasedCount(ctx, index)}}.dump());
  } else if (path == "/__sim/notice" && method == "POST") {
    const std::string page = req.has_param("page") ? req.get_param_value("page") : "0";
    if (page != "0" && page != "1") return Error(res, 400, "page must be 0 or 1");
    // A missing text sets the page's text to the empty string.
    ctx.notices.Set(page == "1" ? 1 : 0, req.has_param("text") ? req.get_param_value("text") : "");
    Json(res, 200, "{\"set\":true}");
  } else {
    Error(res, 404, "no such control endpoint");
  }
}

}  // namespace qinghe::sim
