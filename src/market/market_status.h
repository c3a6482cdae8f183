#pragma once

#include <string_view>

namespace qinghe {

// How a marketplace step ended: a signed call, an item's details, a shop's walk. The kinds of
// refusal are told apart because each needs a different remedy: a login, a security check in
// the browser, patience, another application key, or nothing at all for an item that is gone.
enum class MarketStatus {
  kOk,                  // accepted (a call), stored or fresh (details), walked and stamped (walk)
  kLoginNeeded,         // the session is gone; token renewal did not cure it
  kVerificationNeeded,  // the gateway wants a security check passed in a browser
  kRateLimited,         // still refused for traffic after the back-off waits
  kAppKeyUnknown,       // no application key the gateway knows was left to try
  kItemGone,            // details only: the item was deleted or taken off the shelf
  kFailed,              // any other failure (network, broken answer, store, missing price)
  kStopped,             // the worker's stop was requested
};

// True for the refusals after which no further signed call of the run makes sense: the same
// session would only be refused again (or, for a security check, provoke a harder one).
constexpr bool StopsMarketWork(MarketStatus status) {
  return status == MarketStatus::kLoginNeeded || status == MarketStatus::kVerificationNeeded ||
         status == MarketStatus::kRateLimited || status == MarketStatus::kAppKeyUnknown;
}

}  // namespace qinghe
