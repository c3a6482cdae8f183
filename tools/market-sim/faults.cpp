/*
 * Parses fault rules from query-style text, decides which request kinds each fault kind can hit,
 * and keeps the live rules in a mutex-guarded FaultSet. For each request, Take walks the rules in
 * order, skips those whose kind, path prefix or item id do not match, counts down "after" delays
 * and "count" budgets, and returns the rules that fire as an ActiveFaults copy, dropping spent
 * ones. Answer code then queries that copy with Has and Value. kKindNames is the one table behind
 * parsing and printing kind names.
 */
#include "faults.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "text_util.h"

namespace qinghe::sim {
namespace {

struct KindName {
  FaultKind kind;
  const char* name;
};

// Each kind's name as written in rules; both lookups scan it linearly.
constexpr std::array kKindNames = {
    KindName{FaultKind::kLatency, "latency"},
    KindName{FaultKind::kHttp500, "http500"},
    KindName{FaultKind::kReset, "reset"},
    KindName{FaultKind::kTruncate, "truncate"},
    KindName{FaultKind::kShortBody, "short-body"},
    KindName{FaultKind::kNonJsonp, "non-jsonp"},
    KindName{FaultKind::kHuge, "huge"},
    KindName{FaultKind::kTokenEmpty, "token-empty"},
    KindName{FaultKind::kTokenExpired, "token-expired"},
    KindName{FaultKind::kRateLimit, "rate-limit"},
    KindName{FaultKind::kFlowLimit, "flow-limit"},
    KindName{FaultKind::kSessionExpired, "session-expired"},
    KindName{FaultKind::kTokenRotate, "token-rotate"},
    KindName{FaultKind::kTokenTtl, "token-ttl"},
    KindName{FaultKind::kChallenge, "challenge"},
    KindName{FaultKind::kRgv587, "rgv587"},
    KindName{FaultKind::kChallengeUa, "challenge-ua"},
    KindName{FaultKind::kPunishRedirect, "punish-redirect"},
    KindName{FaultKind::kLoginRedirect, "login-redirect"},
    KindName{FaultKind::kAppKeyOnly, "appkey-only"},
    KindName{FaultKind::kItemGone, "item-gone"},
    KindName{FaultKind::kItemDeleted, "item-deleted"},
    KindName{FaultKind::kItemOffShelf, "item-offshelf"},
    KindName{FaultKind::kItemNoPrice, "item-noprice"},
    KindName{FaultKind::kBadUtf8Title, "bad-utf8-title"},
    KindName{FaultKind::kLengthBomb, "length-bomb"},
    KindName{FaultKind::kNoTokenCookie, "no-token-cookie"},
    KindName{FaultKind::kNotImage, "not-image"},
    KindName{FaultKind::kPageRepeat, "page-repeat"},
    KindName{FaultKind::kNoSecondItem, "no-second-item"},
    KindName{FaultKind::kEmojiTitle, "emoji-title"},
    KindName{FaultKind::kLinkTitle, "link-title"},
};

// The three signed gateway calls, targeted by the token, limit and challenge faults.
bool IsSignedCall(RequestKind request) {
  return request == RequestKind::kListCall || request == RequestKind::kDetailsCall ||
         request == RequestKind::kShopInfoCall;
}

// Fails unless from_chars consumes the whole text, so "12x" and "" fail; a leading '-' is
// accepted, leaving range checks to the caller.
std::optional<int64_t> ParseInt(std::string_view text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<FaultKind> ParseFaultKind(std::string_view name) {
  for (const KindName& entry : kKindNames) {
    if (name == entry.name) return entry.kind;
  }
  return std::nullopt;
}

const char* FaultKindName(FaultKind kind) {
  for (const KindName& entry : kKindNames) {
    if (entry.kind == kind) return entry.name;
  }
  return "?";
}

// Transport faults hit every request, non-jsonp all but pictures, the rest only their own kinds;
// the final return false only covers values outside the enum.
bool FaultAppliesTo(FaultKind fault, RequestKind request) {
  switch (fault) {
    case FaultKind::kLatency:
    case FaultKind::kHttp500:
    case FaultKind::kReset:
    case FaultKind::kTruncate:
    case FaultKind::kShortBody:
    case FaultKind::kHuge:
      return true;
    case FaultKind::kNonJsonp:
      return request != RequestKind::kPicture;
    case FaultKind::kTokenEmpty:
    case FaultKind::kTokenExpired:
    case FaultKind::kRateLimit:
    case FaultKind::kFlowLimit:
    case FaultKind::kSessionExpired:
    case FaultKind::kTokenRotate:
    case FaultKind::kTokenTtl:
    case FaultKind::kChallenge:
    case FaultKind::kRgv587:
    case FaultKind::kChallengeUa:
    case FaultKind::kPunishRedirect:
    case FaultKind::kLoginRedirect:
    case FaultKind::kAppKeyOnly:
    case FaultKind::kBadUtf8Title:
      return IsSignedCall(request);
    case FaultKind::kItemGone:
    case FaultKind::kItemDeleted:
    case FaultKind::kItemOffShelf:
    case FaultKind::kItemNoPrice:
      return request == RequestKind::kDetailsCall;
    case FaultKind::kLengthBomb:
      return request == RequestKind::kSearch || request == RequestKind::kListCall;
    case FaultKind::kNoTokenCookie:
      return IsSignedCall(request) || request == RequestKind::kTokenCall;
    case FaultKind::kNotImage:
      return request == RequestKind::kPicture;
    case FaultKind::kPageRepeat:
    case FaultKind::kNoSecondItem:
      return request == RequestKind::kListCall;
    case FaultKind::kEmojiTitle:
    case FaultKind::kLinkTitle:
      return IsSignedCall(request);
  }
  return false;
}

// Kinds whose value is an item id that a request must name to be hit.
bool FaultNamesItem(FaultKind fault) {
  return fault == FaultKind::kItemGone || fault == FaultKind::kItemDeleted ||
         fault == FaultKind::kItemOffShelf || fault == FaultKind::kItemNoPrice;
}

std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string* error) {
  auto fail = [&](std::string message) -> std::optional<FaultRule> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  // Short form: "latency=300" becomes kind=latency&value=300, and a bare "reset" becomes just
  // kind=reset since the empty value field is erased again; text with a "kind" field anywhere is
  // used as named fields unchanged.
  std::vector<std::pair<std::string, std::string>> fields = ParseQueryText(text);
  if (fields.empty()) return fail("empty fault");
  // Short form: the first field's name is the kind, its value the rule's value.
  const bool named = std::any_of(fields.begin(), fields.end(),
                                 [](const auto& field) { return field.first == "kind"; });
  if (!named) {
    fields.insert(fields.begin() + 1, {"value", fields[0].second});
    fields[0] = {"kind", fields[0].first};
    if (fields[1].second.empty()) fields.erase(fields.begin() + 1);
  }
  FaultRule rule;
  bool have_kind = false;
  // Fields apply in order, so a repeated field's last value wins; an unknown name or bad number
  // fails the whole rule.
  for (const auto& [name, value] : fields) {
    if (name == "kind") {
      const auto kind = ParseFaultKind(value);
      if (!kind) return fail("unknown fault kind: " + value);
      rule.kind = *kind;
      have_kind = true;
    } else if (name == "value") {
      const auto number = ParseInt(value);
      if (!number || *number < 0) return fail("value must be a whole number >= 0: " + value);
      rule.value = *number;
    } else if (name == "path") {
      rule.path_prefix = value;
    } else if (name == "count") {
      const auto number = ParseInt(value);
      if (!number || *number < 1) return fail("count must be a whole number >= 1: " + value);
      rule.remaining = *number;
    } else if (name == "after") {
      const auto number = ParseInt(value);
      if (!number || *number < 0) return fail("after must be a whole number >= 0: " + value);
      rule.after = *number;
    } else {
      return fail("unknown fault field: " + name);
    }
  }
  if (!have_kind) return fail("fault without kind");
  // Item faults need an item id, appkey-only and token-ttl a positive number; other kinds accept
  // 0.
  const bool needs_value = FaultNamesItem(rule.kind) || rule.kind == FaultKind::kAppKeyOnly ||
                           rule.kind == FaultKind::kTokenTtl;
  if (needs_value && rule.value <= 0) {
    return fail(std::string(FaultKindName(rule.kind)) + " needs a value above 0");
  }
  return rule;
}

bool ActiveFaults::Has(FaultKind kind) const {
  return std::any_of(rules.begin(), rules.end(),
                     [&](const FaultRule& r) { return r.kind == kind; });
}

// The first rule of that kind decides; a value of 0 yields the caller's fallback.
int64_t ActiveFaults::Value(FaultKind kind, int64_t fallback) const {
  for (const FaultRule& r : rules) {
    if (r.kind == kind) return r.value > 0 ? r.value : fallback;
  }
  return fallback;
}

void FaultSet::Add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
}

void FaultSet::Clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

std::vector<FaultRule> FaultSet::Snapshot() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

ActiveFaults FaultSet::Take(std::string_view path, RequestKind kind,
                            const std::function<std::string()>& item_id) {
  ActiveFaults active;
  std::lock_guard lock(mutex_);
  if (rules_.empty()) return active;
  // The item id is fetched at most once per call and only when an item fault otherwise matches; a
  // missing callback counts as an empty id.
  std::optional<std::string> request_item;
  for (FaultRule& rule : rules_) {
    if (!FaultAppliesTo(rule.kind, kind)) continue;
    // An empty prefix matches every path.
    if (!path.starts_with(rule.path_prefix)) continue;
    if (FaultNamesItem(rule.kind)) {
      if (!request_item) request_item = item_id ? item_id() : std::string();
      if (*request_item != std::to_string(rule.value)) continue;
    }
    // A delayed rule lets that many otherwise matching requests through, e.g. after=2 fires on the
    // third.
    if (rule.after > 0) {
      --rule.after;
      continue;
    }
    // The copy keeps remaining as it was before this hit; a positive remaining counts down per hit
    // and the rule is erased at zero, while a negative one never changes.
    active.rules.push_back(rule);
    if (rule.remaining > 0) --rule.remaining;
  }
  std::erase_if(rules_, [](const FaultRule& r) { return r.remaining == 0; });
  return active;
}

}  // namespace qinghe::sim
