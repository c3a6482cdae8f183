#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answer.h"

namespace qinghe::sim {

// The misbehaviours the simulator can put on. Each rule names one kind, optionally a path
// prefix it is limited to, and optionally how many matching requests it affects.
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
  kRateLimit,       // signed calls answer FAIL_SYS_USER_VALIDATE (the rate-limit refusal)
  kSessionExpired,  // signed calls answer FAIL_SYS_SESSION_EXPIRED::Session过期
  kNoTokenCookie,   // gateway answers set no _m_h5_tk / _m_h5_tk_enc
  kNotImage,        // pictures answer HTML bytes under an image content type
  kPageRepeat,      // list pages after the first repeat page 1
  kNoSecondItem,    // a full list page followed by more ends with a row without secondItem
  kEmojiTitle,      // list and details titles become emoji and characters outside GBK
};

struct FaultRule {
  FaultKind kind = FaultKind::kLatency;
  int64_t value = 0;
  std::string path_prefix;  // empty: every path
  int64_t remaining = -1;   // requests left; -1: until cleared
};

std::optional<FaultKind> ParseFaultKind(std::string_view name);
const char* FaultKindName(FaultKind kind);
// Whether a fault kind means anything for a kind of request.
bool FaultAppliesTo(FaultKind fault, RequestKind request);

// Parses one rule from "kind=latency&value=200&path=/h5/&count=3" or the short form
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
  // The rules that apply to this request; counted rules are used up by it.
  ActiveFaults Take(std::string_view path, RequestKind kind);

 private:
  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
};

}  // namespace qinghe::sim
