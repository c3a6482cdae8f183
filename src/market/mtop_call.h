#pragma once

#include <string>
#include <string_view>

#include "data/json_document.h"
#include "market/market_status.h"

namespace qinghe {

// What one kind of signed gateway call looks like: where it goes, how its query is laid out
// around the application key, the time stamp and the signature, and the callback its jsonp
// answer is wrapped in.
struct MtopCall {
  std::string_view path;          // on the H5 API host
  std::string_view jsv;           // the query's first field, before appKey
  std::string_view query_tail;    // after the signature; ends with "data="
  std::string_view start_marker;  // "callback("
  // The item details call: an answer that the item does not exist means it is gone.
  bool item_details = false;
};

inline constexpr MtopCall kNewArrivalListCall{
    "/h5/mtop.shop.newarrival.list.get/1.1/",
    "jsv=2.4.5",
    "&api=mtop.shop.newarrival.list.get&v=1.1&type=jsonp&H5Request=true&preventFallback=true"
    "&dataType=jsonp&callback=mtopjsonp1&data=",
    "mtopjsonp1(",
};

inline constexpr MtopCall kItemDetailsCall{
    "/h5/mtop.taobao.detail.getdetail/6.0/",
    "jsv=2.4.8",
    "&api=mtop.taobao.detail.getdetail&v=6.0&dataType=jsonp&ttid=2017%40taobao_h5_6.6.0"
    "&AntiCreep=true&type=jsonp&callback=mtopjsonp3&data=",
    "mtopjsonp3(",
    true,
};

// What a retired API answers: the gateway no longer knows it.
inline constexpr std::string_view kApiNotFoundCode = "FAIL_SYS_API_NOT_FOUNDED";

// The full request URL: h5 origin, path, "?", jsv, "&appKey=", key, "&t=", t, "&sign=", sign,
// query tail and the data percent-encoded as UTF-8 with only letters, digits, "-" and "." kept.
std::string MtopUrl(const MtopCall& call, std::string_view h5_origin, std::string_view app_key,
                    std::string_view t, std::string_view sign, std::string_view data);

struct MtopAnswerCheck {
  MarketStatus status = MarketStatus::kFailed;
  // The gateway refused the token (expired, empty, or a signature made with a stale one): a
  // renewed token may cure the call. `status` is then kLoginNeeded.
  bool token_refused = false;
  JsonDocument answer;     // kOk: the parsed jsonp payload (the whole answer object)
  std::string ret;         // the gateway's ret texts joined by ",", as far as readable
  std::string verify_url;  // kVerificationNeeded: where the check is passed
  // The gateway does not know the API any more (FAIL_SYS_API_NOT_FOUNDED, or HTTP 404/410):
  // `status` is then kFailed.
  bool retired = false;
  // kVerificationNeeded: an address the answer named that may not be opened (not https on the
  // marketplace's domain nor on the market origin); verify_url is then empty.
  std::string refused_verify_url;
};

// Judges a gateway answer body (UTF-8) that arrived from `final_url` (after redirects):
//  - an answer from a punish or _____tmd_____ page, a whole plain JSON object carrying
//    rgv587_flag, or the ret codes FAIL_SYS_USER_VALIDATE / RGV587_ERROR: verification needed,
//    with the check's address (the page itself, the object's "url" or "data.url") when
//    IsMarketCheckAddress(address, market_origin) accepts it;
//  - the token codes (FAIL_SYS_TOKEN_EXOIRED, _EXPIRED, _EMPTY, FAIL_SYS_ILLEGAL_ACCESS, or
//    令牌为空 / 非法请求 in an answer that does not parse), FAIL_SYS_SESSION_EXPIRED,
//    FAIL_SYS_SID_INVALID, AUTH_REJECT, NEED_LOGIN, or a redirect to a login page: login needed;
//  - FAIL_SYS_TRAFFIC_LIMIT, FAIL_SYS_FLOWLIMIT: rate limited;
//  - FAIL_SYS_APPKEY_NOT_EXIST: application key unknown;
//  - on the details call, a deleted or missing item (ITEM_NOT_FOUND, ITEM_NOT_EXIST,
//    FAIL_BIZ_ITEM_DEL_NOT_FOUND, ERRCODE_QUERY_DETAIL_FAIL::宝贝不存在): item gone;
//  - a jsonp payload that parses and whose ret[0] starts with "SUCCESS": accepted;
//  - anything else (an error page, an empty or cut body, another code): failed; a cut body is
//    never read as a check, whatever text it holds.
// The data is read from the parsed payload, so the order of the answer's members does not
// matter.
MtopAnswerCheck CheckMtopAnswer(const MtopCall& call, std::string_view answer,
                                std::string_view final_url = {},
                                std::string_view market_origin = {});

}  // namespace qinghe
