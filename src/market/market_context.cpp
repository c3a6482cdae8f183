#include "market/market_context.h"

#include <condition_variable>
#include <mutex>

#include "ports/log_sink.h"

namespace qinghe {

bool PaceWait(const MarketContext& context) {
  if (context.stop.stop_requested()) return false;
  if (context.pacing.count() > 0) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Returns early, with the predicate true, once the stop is requested.
    wake.wait_for(lock, context.stop, context.pacing, [] { return false; });
  }
  return !context.stop.stop_requested();
}

void WriteMarketLog(const MarketContext& context, std::string_view message) {
  if (context.log != nullptr && !context.stop.stop_requested()) context.log->WriteLog(message);
}

}  // namespace qinghe
