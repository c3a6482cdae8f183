#pragma once

#include <string>
#include <string_view>

namespace qinghe {

// What one kind of signed gateway call looks like: where it goes, how its query is laid out
// around the time stamp and the signature, and how its jsonp answer is cut into JSON.
struct MtopCall {
  std::string_view path;          // on the H5 API host
  std::string_view query_head;    // before the time stamp
  std::string_view query_tail;    // after the signature; ends with "data="
  std::string_view start_marker;  // "callback("
  std::string_view end_marker;    // where the data text is cut
  std::string_view closing;       // stands in for the end marker without its ")"
};

inline constexpr MtopCall kNewArrivalListCall{
    "/h5/mtop.shop.newarrival.list.get/1.1/",
    "jsv=2.4.5&appKey=30691825&t=",
    "&api=mtop.shop.newarrival.list.get&v=1.1&type=jsonp&H5Request=true&preventFallback=true"
    "&dataType=jsonp&callback=mtopjsonp1&data=",
    "mtopjsonp1(",
    "}]}})",
    "}]}}",
};

inline constexpr MtopCall kItemDetailsCall{
    "/h5/mtop.taobao.detail.getdetail/6.0/",
    "jsv=2.4.8&appKey=30691825&t=",
    "&api=mtop.taobao.detail.getdetail&v=6.0&dataType=jsonp&ttid=2017%40taobao_h5_6.6.0"
    "&AntiCreep=true&type=jsonp&callback=mtopjsonp3&data=",
    "mtopjsonp3(",
    "}})",
    "}}",
};

// The full request URL: h5 origin, path, "?", query head, t, "&sign=", sign, query tail and the
// data percent-encoded as UTF-8 with only letters, digits, "-" and "." kept.
std::string MtopUrl(const MtopCall& call, std::string_view h5_origin, std::string_view t,
                    std::string_view sign, std::string_view data);

enum class MtopAnswerVerdict {
  kAccepted,       // `json` holds the data text
  kLoginRejected,  // 令牌为空, 非法请求, or not a jsonp answer at all
  kGatewayFailed,  // jsonp that does not parse, or whose ret[0] does not start with "SUCCESS"
};

struct MtopAnswerCheck {
  MtopAnswerVerdict verdict = MtopAnswerVerdict::kLoginRejected;
  std::string json;  // kAccepted: the text between the markers followed by the closing text
  std::string ret;   // kGatewayFailed: the gateway's ret texts joined by ",", as far as readable
};

// Judges a gateway answer body (UTF-8):
//  1. "令牌为空", then "非法请求" anywhere, or no "mtopjson" at all: the login was refused.
//  2. The jsonp payload (from the "(" after the callback name to the last ")") must parse as
//     JSON and its ret[0] must start with "SUCCESS"; otherwise the gateway refused the call
//     (expired token, rate limit, truncated answer). An answer that passed only the first test
//     used to be read as an empty list, and the shop was then skipped for a day unread.
//  3. The data text is cut by the call's markers: an answer whose JSON does not end the way the
//     end marker assumes (an empty list, for example) gives a fragment or the closing text alone.
MtopAnswerCheck CheckMtopAnswer(const MtopCall& call, std::string_view answer);

}  // namespace qinghe
