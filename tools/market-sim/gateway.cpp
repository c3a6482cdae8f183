/*
 * Serves the simulated signed-API gateway. TokenCall hands out a new token pair as cookies.
 * SignedCall runs each signed request through a fixed chain of checks and then sends it to the
 * list, details or other answer builders. Every step reads the faults picked for this one request
 * and the shared SimContext, whose token store, challenge state, pre-rendered item JSON and growth
 * plan are used here. RenderGatewayAnswers must fill ctx.list_item_json before any list call,
 * because ListCall reads item rows from it. Each refusal is an envelope with "{}" as its data,
 * with or without fresh token cookies.
 */
#include "gateway.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>

#include "api_set.h"
#include "base/json_quote.h"
#include "current_calls.h"
#include "item_json.h"
#include "jsonp.h"
#include "listing.h"
#include "punish_pages.h"
#include "request_data.h"
#include "text_util.h"

namespace qinghe::sim {
namespace {

// Titles put on every item by the link-title fault: sellers write what they like, web addresses
// included, and one may look like a check page.
constexpr std::string_view kLinkTitle = "清仓 http://seller.example/punish?x5secdata=title 特价";

// An absent parameter reads as "", so callers cannot tell a missing parameter from an empty one.
std::string Param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// Wall-clock milliseconds since the epoch; both the token time stamp and the staleness check use
// this clock.
int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A fresh _m_h5_tk / _m_h5_tk_enc pair as Set-Cookie headers; the token becomes the current
// one. Only the 13-digit time after "_" depends on the clock.
void AddTokenCookies(SimContext& ctx, Answer& a, const ActiveFaults& faults) {
  // With the no-token-cookie fault the token store is never asked to issue, so the answer sets no
  // cookie at all.
  if (faults.Has(FaultKind::kNoTokenCookie)) return;
  const int64_t now = NowMillis();
  // SignedCall keeps only the part of the cookie before its first "_", so it reads back the issued
  // token as long as that token holds no underscore.
  const std::string tk = ctx.tokens.Issue(ctx.seed, now) + "_" + std::to_string(now);
  a.headers.emplace_back("Set-Cookie", "_m_h5_tk=" + tk + "; Path=/; Max-Age=86400");
  // The enc cookie hashes "enc:" plus the whole cookie value, time part included.
  a.headers.emplace_back("Set-Cookie",
                         "_m_h5_tk_enc=" + Md5Hex("enc:" + tk) + "; Path=/; Max-Age=86400");
}

bool KnownAppKey(const SimContext& ctx, const ActiveFaults& faults, const std::string& key) {
  // Under the app-key-only fault, ctx.app_keys is ignored and the only key accepted is the rule's
  // value printed in decimal; a rule valued 0 accepts only "0".
  if (faults.Has(FaultKind::kAppKeyOnly)) {
    return key == std::to_string(faults.Value(FaultKind::kAppKeyOnly, 0));
  }
  return std::find(ctx.app_keys.begin(), ctx.app_keys.end(), key) != ctx.app_keys.end();
}

// The verification step in front of the gateway: an outstanding challenge is answered again
// until a call carries the x5sec cookie that passes it; that call goes through unchallenged.
std::optional<Answer> ChallengeStep(SimContext& ctx, const ActiveFaults& faults,
                                    const GatewayCall& call, std::string_view x5sec,
                                    std::string_view user_agent) {
  // A passing x5sec cookie beats every challenge fault. When the challenge-UA fault applies, the
  // pass also has to match the User-Agent.
  if (ctx.challenges.TryPass(x5sec, user_agent, faults.Has(FaultKind::kChallengeUa))) {
    return std::nullopt;
  }
  // An outstanding challenge is answered again even when no challenge fault applies to this
  // request.
  if (const auto outstanding = ctx.challenges.Outstanding()) {
    return ChallengeAnswer(ctx, *outstanding, call);
  }
  // When several challenge faults apply, the first in the order validate, rgv587, redirect decides
  // the style.
  std::optional<ChallengeStyle> style;
  if (faults.Has(FaultKind::kChallenge)) {
    style = ChallengeStyle::kValidate;
  } else if (faults.Has(FaultKind::kRgv587)) {
    style = ChallengeStyle::kRgv587;
  } else if (faults.Has(FaultKind::kPunishRedirect)) {
    style = ChallengeStyle::kRedirect;
  }
  // With nothing outstanding and no challenge fault, the call goes on to the login and key checks.
  if (!style) return std::nullopt;
  return ChallengeAnswer(ctx, ctx.challenges.Raise(*style, ctx.seed), call);
}

// Where a list page starts: right after the previous page's last item when the request names
// it (by id, else by its time stamp); otherwise by page number.
size_t PageStart(const std::vector<const Item*>& items, const nlohmann::json& data, int64_t page,
                 int64_t page_size) {
  // An id of "0" or "" means no cursor. An id that is not in the listing falls through to the time
  // stamp and then to the page number.
  const std::string last_id = MemberText(data, "id");
  if (!last_id.empty() && last_id != "0") {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->item_id == last_id) return i + 1;
    }
  }
  const std::string stamp = MemberText(data, "timestamp");
  int64_t value = 0;
  // The stamp must parse in full as an integer. Ten digits or fewer are read as seconds, so "1234"
  // becomes 1234000 ms. The result is the index of the first item strictly earlier than the stamp,
  // or the end when there is none.
  const auto [end, ec] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), value);
  if (!stamp.empty() && ec == std::errc() && end == stamp.data() + stamp.size()) {
    const int64_t millis = stamp.size() <= 10 ? value * 1000 : value;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->time_ms < millis) return i;
    }
    return items.size();
  }
  // Page 3 of size 30 starts at 60. A start past the listing is clamped by ListCall.
  return static_cast<size_t>(std::max<int64_t>(0, (page - 1) * page_size));
}

// The list claimed by the length-bomb fault: an object posing as an array of 200 million.
constexpr std::string_view kLengthBombList = R"({"length":200000000})";

Answer ListCall(SimContext& ctx, const nlohmann::json& data, const GatewayCall& call,
                const ActiveFaults& faults) {
  const std::string shop_id = MemberText(data, "userId");
  // A curPage below 1 becomes 1. pageSize defaults to 30 and is clamped to 1..100.
  const int64_t page = std::max<int64_t>(1, MemberInt(data, "curPage", 1));
  const int64_t page_size = std::clamp<int64_t>(MemberInt(data, "pageSize", 30), 1, 100);
  const auto shop_it = ctx.data.shop_by_id.find(shop_id);

  size_t start = 0;
  size_t count = 0;
  size_t total = 0;
  std::vector<const Item*> listing;
  size_t released = 0;
  // An unknown shop still answers SUCCESS, with an empty list, totalCount 0 and hasMore false.
  if (shop_it != ctx.data.shop_by_id.end()) {
    listing = ShopListing(ctx, shop_it->second);
    released = ReleasedCount(ctx, shop_it->second);
    total = listing.size();
    // Under the page-repeat fault every later page restarts at 0 and ignores cursors, so hasMore
    // stays true whenever the total exceeds one page.
    start = faults.Has(FaultKind::kPageRepeat) && page > 1
                ? 0
                : PageStart(listing, data, page, page_size);
    start = std::min(start, total);
    // count is at most page_size and never more than the items left after start.
    count = std::min(static_cast<size_t>(page_size), total - start);
    // A full page with more to come that ends on a row with a single item: the item that
    // would have been its secondItem opens the next page instead.
    if (faults.Has(FaultKind::kNoSecondItem) && count == static_cast<size_t>(page_size) &&
        start + count < total && count % 2 == 0) {
      // With page size 30 and 50 items, count drops to 29, the last row holds only a firstItem,
      // and a cursor on item 29 opens the next page at item 29's successor. Only even counts are
      // cut, because an odd count already ends on a single item.
      --count;
    }
  }

  std::string list;
  // The list is replaced by an object, while totalCount and hasMore still come from the real
  // listing.
  if (faults.Has(FaultKind::kLengthBomb)) {
    list = kLengthBombList;
  } else {
    list.reserve(count * 360 + 2);
    list += '[';
    // Each row pairs items start+i and start+i+1, so i steps by two.
    for (size_t i = 0; i < count; i += 2) {
      if (i > 0) list += ',';
      // shop_it is only dereferenced inside the loop, which runs only when count > 0, and count is
      // nonzero only for a found shop.
      const size_t shop_index = shop_it->second;
      auto item_json = [&](size_t k) {
        const Item& item = *listing[k];
        // The title faults come first, in the order emoji, link, bad UTF-8, and render every item
        // fresh. Without them, positions below released are rendered now, and later positions are
        // read from the pre-rendered rows at position minus released.
        if (faults.Has(FaultKind::kEmojiTitle)) return ItemJson(ctx.host_port, item, kEmojiTitle);
        if (faults.Has(FaultKind::kLinkTitle)) return ItemJson(ctx.host_port, item, kLinkTitle);
        if (faults.Has(FaultKind::kBadUtf8Title)) {
          return ItemJson(ctx.host_port, item, BadUtf8Title(item));
        }
        if (k < released) return ItemJson(ctx.host_port, item, item.title);
        return ctx.list_item_json[shop_index][k - released];
      };
      list += "{\"firstItem\":";
      list += item_json(start + i);
      if (i + 1 < count) {
        list += ",\"secondItem\":";
        list += item_json(start + i + 1);
      }
      list += '}';
    }
    list += ']';
  }
  // hasMore uses the possibly shortened count, so a page cut by the no-second-item fault still
  // reports more.
  const bool more = start + count < total;
  // currentPage, pageSize and totalCount go out as JSON strings and hasMore as a bool. currentPage
  // echoes the requested page even when a cursor chose start.
  const std::string data_json =
      "{\"userId\":" + JsonQuoted(shop_id) + ",\"currentPage\":\"" + std::to_string(page) +
      "\",\"pageSize\":\"" + std::to_string(page_size) + "\",\"totalCount\":\"" +
      std::to_string(total) + "\",\"hasMore\":" + (more ? "true" : "false") + ",\"list\":" + list +
      "}";
  return GatewayAnswer(call, "SUCCESS::调用成功", data_json);
}

Answer DetailsCall(SimContext& ctx, const nlohmann::json& data, const GatewayCall& call,
                   const ActiveFaults& faults) {
  // The item faults match only the details of the item they name (FaultSet::Take).
  if (faults.Has(FaultKind::kItemGone)) {
    // The gone fault is checked before the deleted fault. Both answer before any lookup, so they
    // work for ids outside the data set.
    return GatewayAnswer(call, "ERRCODE_QUERY_DETAIL_FAIL::宝贝不存在", "{}");
  }
  if (faults.Has(FaultKind::kItemDeleted)) {
    return GatewayAnswer(call, "FAIL_BIZ_ITEM_DEL_NOT_FOUND::商品已删除", "{}");
  }
  const std::string item_id = MemberText(data, "itemNumId");
  const auto listed = FindListedItem(ctx, item_id);
  if (!listed) return GatewayAnswer(call, "FAIL_BIZ_ITEM_NOT_FOUND::宝贝不存在", "{}");
  const Shop& shop = ctx.data.shops[listed->shop_index];
  // The day is loaded once, so the whole answer uses one day even if another thread moves the
  // clock.
  const int day = ctx.details_day.load();
  const auto growth = ctx.growth.find(item_id);
  // An item without a plan gets zero growth and never goes off the shelf or drops in price.
  const ItemGrowth plan = growth == ctx.growth.end() ? ItemGrowth{} : growth->second;
  const Item item = ItemOnDay(*listed->item, plan, day);
  // off_shelf_day 0 means never; with off_shelf_day 6 the item is off the shelf from day 6 on.
  const bool off_shelf = plan.off_shelf_day != 0 && day >= plan.off_shelf_day;
  // Off the shelf, whether by fault or by plan, beats the no-price fault.
  const DetailsShape shape = faults.Has(FaultKind::kItemOffShelf) || off_shelf
                                 ? DetailsShape::kOffShelf
                             : faults.Has(FaultKind::kItemNoPrice) ? DetailsShape::kNoPrice
                                                                   : DetailsShape::kPriced;
  std::string title;
  if (faults.Has(FaultKind::kEmojiTitle)) {
    title = kEmojiTitle;
  } else if (faults.Has(FaultKind::kLinkTitle)) {
    title = kLinkTitle;
  } else if (faults.Has(FaultKind::kBadUtf8Title)) {
    title = BadUtf8Title(item);
  } else if (shape == DetailsShape::kPriced && day == 0 && listed->classic_details != nullptr) {
    return GatewayAnswer(call, "SUCCESS::调用成功", *listed->classic_details);
  } else {
    title = item.title;
  }
  return GatewayAnswer(call, "SUCCESS::调用成功",
                       DetailsDataJson(ctx.host_port, shop, item, title, shape));
}

}  // namespace

// Token "a", t "1", key "k" and data "{}" hash the text "a&1&k&{}". The extra 3 in the reserve is
// for the three separators.
std::string GatewaySign(std::string_view token, std::string_view t, std::string_view app_key,
                        std::string_view data) {
  std::string text;
  text.reserve(token.size() + t.size() + app_key.size() + data.size() + 3);
  text += token;
  text += '&';
  text += t;
  text += '&';
  text += app_key;
  text += '&';
  text += data;
  return Md5Hex(text);
}

std::string DetailsItemId(const httplib::Request& req) {
  // Parsing does not throw; malformed data gives a non-object and so "".
  const nlohmann::json data = nlohmann::json::parse(Param(req, "data"), nullptr, false);
  if (!data.is_object()) return {};
  // The classic details name the item "itemNumId", today's "id".
  std::string id = MemberText(data, "itemNumId");
  return id.empty() ? MemberText(data, "id") : id;
}

// Both tables are rebuilt with one vector per shop in shop order, holding one entry per item in
// item order with the item's own day-0 title.
void RenderGatewayAnswers(SimContext& ctx) {
  ctx.list_item_json.clear();
  ctx.details_data_json.clear();
  for (const Shop& shop : ctx.data.shops) {
    auto& list = ctx.list_item_json.emplace_back();
    auto& details = ctx.details_data_json.emplace_back();
    for (const Item& item : shop.items) {
      list.push_back(ItemJson(ctx.host_port, item, item.title));
      details.push_back(DetailsDataJson(ctx.host_port, shop, item, item.title));
    }
  }
}

Answer TokenCall(SimContext& ctx, const httplib::Request& req, const ActiveFaults& faults) {
  // The token call always answers token-empty. With a callback parameter it answers jsonp,
  // defaulting to mtopjsonp1; otherwise it answers plain JSON.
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

Answer SignedCall(SimContext& ctx, RequestKind /*kind*/, const httplib::Request& req,
                  const ActiveFaults& faults) {
  const SignedApiPath called = SignedApiOf(ctx, req.path);
  // Classic details calls default to the callback mtopjsonp3 and every other call to mtopjsonp1.
  const bool classic_details = called.api == SignedApi::kClassicDetails;
  const GatewayCall call{called.name, called.version,
                         CallbackName(req, classic_details ? "mtopjsonp3" : "mtopjsonp1")};
  // The gateway looks the API up before anything else: a retired one is not found.
  if (IsRetired(ctx, called.api)) return GatewayAnswer(call, kApiNotFoundRet, "{}");
  // Refusals passed true also issue a fresh token pair, subject to the no-token-cookie fault.
  auto refuse = [&](std::string_view ret, bool new_token) {
    Answer a = GatewayAnswer(call, ret, "{}");
    if (new_token) AddTokenCookies(ctx, a, faults);
    return a;
  };

  // The token is the part of the _m_h5_tk cookie before its first "_".
  std::optional<std::string> token;
  std::string x5sec;
  for (const auto& [name, value] : ParseCookieHeader(req.get_header_value("Cookie"))) {
    // A cookie value without "_" is taken whole. A later _m_h5_tk or x5sec cookie overrides an
    // earlier one.
    if (name == "_m_h5_tk") token = value.substr(0, value.find('_'));
    if (name == "x5sec") x5sec = value;
  }
  if (auto challenged =
          ChallengeStep(ctx, faults, call, x5sec, req.get_header_value("User-Agent"))) {
    return std::move(*challenged);
  }
  if (faults.Has(FaultKind::kLoginRedirect)) return LoginRedirect(ctx, req);

  const std::string app_key = Param(req, "appKey");
  if (!KnownAppKey(ctx, faults, app_key))
    return refuse("FAIL_SYS_APPKEY_NOT_EXIST::AppKey不存在", false);
  // A missing or empty token answers token-empty with new cookies, just as the token-empty fault
  // does.
  if (faults.Has(FaultKind::kTokenEmpty) || !token || token->empty()) {
    return refuse("FAIL_SYS_TOKEN_EMPTY::令牌为空", true);
  }
  const bool rotation = faults.Has(FaultKind::kTokenRotate);
  // A TTL rule valued 0 or below turns the TTL check off, and the staleness check runs only with
  // rotation or a positive TTL.
  const int64_t ttl_ms =
      faults.Has(FaultKind::kTokenTtl) ? faults.Value(FaultKind::kTokenTtl, 0) : 0;
  const int64_t now = NowMillis();
  if ((rotation || ttl_ms > 0) && ctx.tokens.Stale(*token, rotation, ttl_ms, now)) {
    return refuse("FAIL_SYS_TOKEN_EXOIRED::令牌过期", true);
  }
  const std::string data_text = Param(req, "data");
  // The sign must match the hash of the token, t, appKey and data exactly as received. A missing t
  // is refused whatever the sign.
  if (Param(req, "t").empty() ||
      Param(req, "sign") != GatewaySign(*token, Param(req, "t"), app_key, data_text)) {
    return refuse("FAIL_SYS_ILLEGAL_ACCESS::非法请求", false);
  }
  // Calls are counted only after the signature passes, so refused calls do not use up a token's
  // allowance, which defaults to 5.
  if (rotation) ctx.tokens.CountAccepted(ctx.seed, faults.Value(FaultKind::kTokenRotate, 5), now);

  // The refusal faults come after the signature check, so only correctly signed calls reach them.
  // Of these, only token-expired issues a new token.
  if (faults.Has(FaultKind::kTokenExpired)) return refuse("FAIL_SYS_TOKEN_EXOIRED::令牌过期", true);
  if (faults.Has(FaultKind::kRateLimit)) {
    return refuse("FAIL_SYS_TRAFFIC_LIMIT::哎哟喂,被挤爆啦,请稍后重试!", false);
  }
  if (faults.Has(FaultKind::kFlowLimit)) {
    return refuse("FAIL_SYS_FLOWLIMIT::哎哟喂,被挤爆啦,请稍后重试!", false);
  }
  if (faults.Has(FaultKind::kSessionExpired))
    return refuse("FAIL_SYS_SESSION_EXPIRED::Session过期", false);
  // The data is parsed only after every check. Data that is not an object answers PARAMINVALID.
  const nlohmann::json data = nlohmann::json::parse(data_text, nullptr, false);
  if (!data.is_object()) return refuse("FAIL_SYS_PARAMINVALID_ERROR::参数错误", false);
  switch (called.api) {
    case SignedApi::kClassicList:
      return ListCall(ctx, data, call, faults);
    case SignedApi::kClassicDetails:
      return DetailsCall(ctx, data, call, faults);
    case SignedApi::kCurrentList:
      return CurrentListAnswer(ctx, data, call, faults);
    case SignedApi::kCurrentDetails:
      return CurrentDetailsAnswer(ctx, data, call, faults);
    case SignedApi::kShopInfo:
      return ShopInfoAnswer(ctx, data, call);
    // APIs that were renamed away and unknown APIs fall through to not-found.
    case SignedApi::kRenamedAway:
    case SignedApi::kUnknown:
      break;
  }
  return GatewayAnswer(call, kApiNotFoundRet, "{}");
}

}  // namespace qinghe::sim
