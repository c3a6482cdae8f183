#include "workflows/workflow_context.h"

#include <utility>

namespace qinghe {

MarketContext MakeMarketContext(const WorkflowContext& context, LogSink* log, MessagePort* messages,
                                std::stop_token stop) {
  MarketContext market;
  market.endpoints = context.endpoints;
  market.session = context.session;
  market.db = context.db;
  market.log = log;
  market.messages = messages;
  market.stop = std::move(stop);
  market.pacing = context.pacing;
  market.timeout_seconds = context.timeout_seconds;
  market.extra_ca_file = context.extra_ca_file;
  return market;
}

}  // namespace qinghe
