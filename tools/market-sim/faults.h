#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answer.h"

namespace qinghe::sim {

// The misbehaviours the simulator can put on. Each rule names one kind, optionally a path
// prefix it is limited to, how many matching requests to let pass before it applies, and how
// many matching requests it affects from then on.
enum class FaultKind {
  kLatency,         // value: milliseconds to wait before answering (capped at 30 000)
  kHttp500,         // status 500 with an HTML error page
  kReset,           // the connection is reset (TCP RST) instead of answering
  kTruncate,        // the body is cut to half its length (Content-Length matches the cut)
  kShortBody,       // Content-Length announces the whole body, half is sent, then close
  kNonJsonp,        // an HTML page instead of the gateway's jsonp / JSON
  kHuge,            // value: bytes of padding added to the body (default 80 MiB)
  kTokenEmpty,      // signed calls answer FAIL_SYS_TOKEN_EMPTY::令牌为空
  kTokenExpired,    // signed calls answer FAIL_SYS_TOKEN_EXOIRED::令牌过期
  kRateLimit,       // signed calls answer FAIL_SYS_TRAFFIC_LIMIT
  kFlowLimit,       // signed calls answer FAIL_SYS_FLOWLIMIT
  kSessionExpired,  // signed calls answer FAIL_SYS_SESSION_EXPIRED::Session过期
  kTokenRotate,     // value: accepted calls per token (default 5); other tokens are refused
  kTokenTtl,        // value: milliseconds a token lives after it was issued
  kChallenge,       // signed calls answer FAIL_SYS_USER_VALIDATE naming /punish
  kRgv587,          // signed calls answer the plain-JSON rgv587 challenge
  kPunishRedirect,  // signed calls answer 302 to /_____tmd_____/punish (sets tfstk)
  kChallengeUa,     // a passed check holds only for calls with the User-Agent that passed it
  kLoginRedirect,   // signed calls answer 302 to /login.htm?redirectURL=...
  kAppKeyOnly,      // value: the only application key the gateway knows
  kItemGone,        // value: item id; its details answer ERRCODE_QUERY_DETAIL_FAIL
  kItemDeleted,     // value: item id; its details answer FAIL_BIZ_ITEM_DEL_NOT_FOUND
  kItemOffShelf,    // value: item id; its details succeed without a price, off the shelf
  kItemNoPrice,     // value: item id; its details succeed without a price
  kBadUtf8Title,    // list and details titles carry an invalid UTF-8 byte
  kLengthBomb,      // search and list answers claim a list of 200 000 000 entries
  kNoTokenCookie,   // gateway answers set no _m_h5_tk / _m_h5_tk_enc
  kNotImage,        // pictures answer HTML bytes under an image content type
  kPageRepeat,      // list pages after the first repeat page 1
  kNoSecondItem,    // a full list page followed by more ends with a row without secondItem
  kEmojiTitle,      // list and details titles become emoji and characters outside GBK
  kLinkTitle,       // list and details titles carry a web address naming a check page
};

struct FaultRule {
  FaultKind kind = FaultKind::kLatency;
  int64_t value = 0;
  std::string path_prefix;  // empty: every path
  int64_t after = 0;        // matching requests still to pass before the rule applies
  int64_t remaining = -1;   // requests left once it applies; -1: until cleared
};

std::optional<FaultKind> ParseFaultKind(std::string_view name);
const char* FaultKindName(FaultKind kind);
// Whether a fault kind means anything for a kind of request.
bool FaultAppliesTo(FaultKind fault, RequestKind request);
// Whether a kind's value names one item (the rule then matches only that item's details).
bool FaultNamesItem(FaultKind fault);

// Parses one rule from "kind=latency&value=200&path=/h5/&count=3&after=2" or the short form
// "latency=200" / "http500". Returns nullopt (and an error text) when it does not parse.
std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string* error);

// The faults in force for one request.
struct ActiveFaults {
  std::vector<FaultRule> rules;
  bool Has(FaultKind kind) const;
  int64_t Value(FaultKind kind, int64_t fallback) const;
};

// The rule set, shared by every server thread.
class FaultSet {
 public:
  void Add(FaultRule rule);
  void Clear();
  std::vector<FaultRule> Snapshot() const;
  // The rules that apply to this request; rules still letting requests pass count it, counted
  // rules are used up by it. `item_id` gives a details call's item id; it is asked for only
  // when a rule names an item.
  ActiveFaults Take(std::string_view path, RequestKind kind,
                    const std::function<std::string()>& item_id = {});

 private:
  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
};

}  // namespace qinghe::sim
