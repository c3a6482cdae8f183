#include "gateway.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>

#include "text_util.h"

namespace qinghe::sim {
namespace {

// Titles put on every item by the emoji-title fault: emoji, a character outside the Basic
// Multilingual Plane, Hangul (outside GBK), and JSON escapes.
constexpr std::string_view kEmojiTitle = "😀𠮷한정 \"特价\"\\新品🎉";

std::string Param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// The callback name the client asked for, when it is a plain identifier; else the default.
std::string CallbackName(const httplib::Request& req, std::string_view fallback) {
  const std::string name = Param(req, "callback");
  if (name.empty() || name.size() > 64) return std::string(fallback);
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '$' || c == '.';
    if (!ok) return std::string(fallback);
  }
  return name;
}

// The gateway's answer object. Its members come in this order so that "data" is the last
// member: the list call's end marker "}]}})" relies on it.
std::string Envelope(std::string_view api, std::string_view version, std::string_view ret,
                     std::string_view data_json) {
  std::string out;
  out.reserve(data_json.size() + 128);
  out += "{\"api\":";
  out += JsonQuote(api);
  out += ",\"v\":";
  out += JsonQuote(version);
  out += ",\"ret\":[";
  out += JsonQuote(ret);
  out += "],\"data\":";
  out += data_json;
  out += '}';
  return out;
}

Answer Jsonp(const std::string& callback, const std::string& json) {
  Answer a;
  a.content_type = "application/javascript;charset=UTF-8";
  a.body.reserve(callback.size() + json.size() + 2);
  a.body += callback;
  a.body += '(';
  a.body += json;
  a.body += ')';
  a.pad_at = callback.size() + 1;
  return a;
}

int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A fresh _m_h5_tk / _m_h5_tk_enc pair as Set-Cookie headers. The token is a digest of the
// seed and a counter (so the same request sequence gets the same tokens); only the 13-digit
// time after "_" depends on the clock.
void AddTokenCookies(SimContext& ctx, Answer& a, const ActiveFaults& faults) {
  if (faults.Has(FaultKind::kNoTokenCookie)) return;
  const uint64_t n = ++ctx.tokens_issued;
  const std::string token = Md5Hex("tk:" + std::to_string(ctx.seed) + ":" + std::to_string(n));
  const std::string tk = token + "_" + std::to_string(NowMillis());
  a.headers.emplace_back("Set-Cookie", "_m_h5_tk=" + tk + "; Path=/; Max-Age=86400");
  a.headers.emplace_back("Set-Cookie",
                         "_m_h5_tk_enc=" + Md5Hex("enc:" + tk) + "; Path=/; Max-Age=86400");
}

std::string ItemJson(const SimContext& ctx, const Item& item, std::string_view title) {
  std::string out = "{\"itemId\":";
  out += JsonQuote(item.item_id);
  out += ",\"title\":";
  out += JsonQuote(title);
  out += ",\"itemPic\":";
  out += JsonQuote("//" + ctx.host_port + item.pic_path);
  out += ",\"price\":";
  out += JsonQuote(item.price);
  out += ",\"time\":";
  out += JsonQuote(item.time_field);
  out += ",\"itemUrl\":";
  out += JsonQuote("//" + ctx.host_port + "/item.htm?id=" + item.item_id);
  out += '}';
  return out;
}

std::string DetailsDataJson(const SimContext& ctx, const Shop& shop, const Item& item,
                            std::string_view title) {
  // The first apiStack entry's value is itself a JSON document, sent as a string.
  const std::string inner =
      "{\"item\":{\"itemId\":" + JsonQuote(item.item_id) + ",\"title\":" + JsonQuote(title) +
      ",\"vagueSellCount\":" + JsonQuote(item.sell_count) +
      "},\"price\":{\"price\":{\"priceText\":" + JsonQuote(item.price) +
      "},\"transmitPrice\":{\"priceText\":" + JsonQuote(item.price_text) + "}}}";
  return "{\"apiStack\":[{\"name\":\"esi\",\"value\":" + JsonQuote(inner) +
         "}],\"item\":{\"itemId\":" + JsonQuote(item.item_id) + ",\"title\":" + JsonQuote(title) +
         ",\"images\":[" + JsonQuote("//" + ctx.host_port + item.pic_path) +
         "],\"favcount\":" + JsonQuote(item.fav_count) +
         "},\"seller\":{\"userId\":" + JsonQuote(shop.id) +
         ",\"shopName\":" + JsonQuote(shop.name) +
         "},\"rate\":{\"totalCount\":" + JsonQuote(item.rate_count) + "}}";
}

// A member of the request data as text: strings as they are, numbers in decimal.
std::string MemberText(const nlohmann::json& data, const char* name) {
  const auto it = data.find(name);
  if (it == data.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  return {};
}

int64_t MemberInt(const nlohmann::json& data, const char* name, int64_t fallback) {
  const std::string text = MemberText(data, name);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

// Where a list page starts: right after the previous page's last item when the request names
// it (by id, else by its time stamp); otherwise by page number.
size_t PageStart(const Shop& shop, const nlohmann::json& data, int64_t page, int64_t page_size) {
  const std::string last_id = MemberText(data, "id");
  if (!last_id.empty() && last_id != "0") {
    for (size_t i = 0; i < shop.items.size(); ++i) {
      if (shop.items[i].item_id == last_id) return i + 1;
    }
  }
  const std::string stamp = MemberText(data, "timestamp");
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), value);
  if (!stamp.empty() && ec == std::errc() && end == stamp.data() + stamp.size()) {
    const int64_t millis = stamp.size() <= 10 ? value * 1000 : value;
    for (size_t i = 0; i < shop.items.size(); ++i) {
      if (shop.items[i].time_ms < millis) return i;
    }
    return shop.items.size();
  }
  return static_cast<size_t>(std::max<int64_t>(0, (page - 1) * page_size));
}

Answer ListCall(SimContext& ctx, const nlohmann::json& data, const std::string& callback,
                const ActiveFaults& faults) {
  const std::string shop_id = MemberText(data, "userId");
  const int64_t page = std::max<int64_t>(1, MemberInt(data, "curPage", 1));
  const int64_t page_size = std::clamp<int64_t>(MemberInt(data, "pageSize", 30), 1, 100);
  const auto shop_it = ctx.data.shop_by_id.find(shop_id);

  size_t start = 0;
  size_t count = 0;
  size_t total = 0;
  if (shop_it != ctx.data.shop_by_id.end()) {
    const Shop& shop = ctx.data.shops[shop_it->second];
    total = shop.items.size();
    start =
        faults.Has(FaultKind::kPageRepeat) && page > 1 ? 0 : PageStart(shop, data, page, page_size);
    start = std::min(start, total);
    count = std::min(static_cast<size_t>(page_size), total - start);
    // A full page with more to come that ends on a row with a single item: the item that
    // would have been its secondItem opens the next page instead.
    if (faults.Has(FaultKind::kNoSecondItem) && count == static_cast<size_t>(page_size) &&
        start + count < total && count % 2 == 0) {
      --count;
    }
  }

  std::string list;
  list.reserve(count * 360);
  for (size_t i = 0; i < count; i += 2) {
    if (i > 0) list += ',';
    const size_t shop_index = shop_it->second;
    auto item_json = [&](size_t k) {
      if (faults.Has(FaultKind::kEmojiTitle)) {
        return ItemJson(ctx, ctx.data.shops[shop_index].items[k], kEmojiTitle);
      }
      return ctx.list_item_json[shop_index][k];
    };
    list += "{\"firstItem\":";
    list += item_json(start + i);
    if (i + 1 < count) {
      list += ",\"secondItem\":";
      list += item_json(start + i + 1);
    }
    list += '}';
  }
  const bool more = start + count < total;
  std::string data_json = "{\"userId\":" + JsonQuote(shop_id) + ",\"currentPage\":\"" +
                          std::to_string(page) + "\",\"pageSize\":\"" + std::to_string(page_size) +
                          "\",\"totalCount\":\"" + std::to_string(total) +
                          "\",\"hasMore\":" + (more ? "true" : "false") + ",\"list\":[" + list +
                          "]}";
  return Jsonp(callback,
               Envelope("mtop.shop.newarrival.list.get", "1.1", "SUCCESS::调用成功", data_json));
}

Answer DetailsCall(SimContext& ctx, const nlohmann::json& data, const std::string& callback,
                   const ActiveFaults& faults) {
  const std::string item_id = MemberText(data, "itemNumId");
  const auto it = ctx.data.item_by_id.find(item_id);
  if (it == ctx.data.item_by_id.end()) {
    return Jsonp(callback, Envelope("mtop.taobao.detail.getdetail", "6.0",
                                    "FAIL_BIZ_ITEM_NOT_FOUND::宝贝不存在", "{}"));
  }
  const auto [s, k] = it->second;
  const std::string data_json =
      faults.Has(FaultKind::kEmojiTitle)
          ? DetailsDataJson(ctx, ctx.data.shops[s], ctx.data.shops[s].items[k], kEmojiTitle)
          : ctx.details_data_json[s][k];
  return Jsonp(callback,
               Envelope("mtop.taobao.detail.getdetail", "6.0", "SUCCESS::调用成功", data_json));
}

}  // namespace

std::string GatewaySign(std::string_view token, std::string_view t, std::string_view data) {
  std::string text;
  text.reserve(token.size() + t.size() + kAppKey.size() + data.size() + 3);
  text += token;
  text += '&';
  text += t;
  text += '&';
  text += kAppKey;
  text += '&';
  text += data;
  return Md5Hex(text);
}

void RenderGatewayAnswers(SimContext& ctx) {
  ctx.list_item_json.clear();
  ctx.details_data_json.clear();
  for (const Shop& shop : ctx.data.shops) {
    auto& list = ctx.list_item_json.emplace_back();
    auto& details = ctx.details_data_json.emplace_back();
    for (const Item& item : shop.items) {
      list.push_back(ItemJson(ctx, item, item.title));
      details.push_back(DetailsDataJson(ctx, shop, item, item.title));
    }
  }
}

Answer TokenCall(SimContext& ctx, const httplib::Request& req, const ActiveFaults& faults) {
  const std::string json =
      Envelope("mtop.taobao.baichuan.smb.get", "1.0", "FAIL_SYS_TOKEN_EMPTY::令牌为空", "{}");
  Answer a;
  if (req.has_param("callback")) {
    a = Jsonp(CallbackName(req, "mtopjsonp1"), json);
  } else {
    a.content_type = "application/json;charset=UTF-8";
    a.body = json;
  }
  AddTokenCookies(ctx, a, faults);
  return a;
}

Answer SignedCall(SimContext& ctx, RequestKind kind, const httplib::Request& req,
                  const ActiveFaults& faults) {
  const bool list = kind == RequestKind::kListCall;
  const std::string api = list ? "mtop.shop.newarrival.list.get" : "mtop.taobao.detail.getdetail";
  const std::string version = list ? "1.1" : "6.0";
  const std::string callback = CallbackName(req, list ? "mtopjsonp1" : "mtopjsonp3");
  auto refuse = [&](std::string_view ret, std::string_view data_json, bool new_token) {
    Answer a = Jsonp(callback, Envelope(api, version, ret, data_json));
    if (new_token) AddTokenCookies(ctx, a, faults);
    return a;
  };

  // The token is the part of the _m_h5_tk cookie before its first "_".
  std::optional<std::string> token;
  for (const auto& [name, value] : ParseCookieHeader(req.get_header_value("Cookie"))) {
    if (name == "_m_h5_tk") token = value.substr(0, value.find('_'));
  }
  if (faults.Has(FaultKind::kTokenEmpty) || !token || token->empty()) {
    return refuse("FAIL_SYS_TOKEN_EMPTY::令牌为空", "{}", true);
  }
  const std::string data_text = Param(req, "data");
  if (Param(req, "appKey") != kAppKey || Param(req, "t").empty() ||
      Param(req, "sign") != GatewaySign(*token, Param(req, "t"), data_text)) {
    return refuse("FAIL_SYS_ILLEGAL_ACCESS::非法请求", "{}", false);
  }
  if (faults.Has(FaultKind::kTokenExpired)) {
    return refuse("FAIL_SYS_TOKEN_EXOIRED::令牌过期", "{}", true);
  }
  if (faults.Has(FaultKind::kRateLimit)) {
    return refuse("FAIL_SYS_USER_VALIDATE::哎哟喂,被挤爆啦,请稍后重试!",
                  "{\"url\":" + JsonQuote(ctx.origin + "/punish?x5secdata=sim") + "}", false);
  }
  if (faults.Has(FaultKind::kSessionExpired)) {
    return refuse("FAIL_SYS_SESSION_EXPIRED::Session过期", "{}", false);
  }
  const nlohmann::json data = nlohmann::json::parse(data_text, nullptr, false);
  if (!data.is_object()) {
    return refuse("FAIL_SYS_PARAMINVALID_ERROR::参数错误", "{}", false);
  }
  return list ? ListCall(ctx, data, callback, faults) : DetailsCall(ctx, data, callback, faults);
}

}  // namespace qinghe::sim
