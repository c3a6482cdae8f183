/*
 * Builds per-run pieces from the front's shared WorkflowContext. It chooses the application key
 * and installs it in the session, reads the traffic settings into the context, copies the context
 * into a run's MarketContext, and builds the route book.
 */
#include "workflows/workflow_context.h"

#include <utility>

#include "market/mtop_get.h"
#include "store/settings_store.h"
#include "store/store.h"
#include "web/browser_identity.h"
#include "web/session.h"

namespace qinghe {

std::string ChooseAppKey(Session& session, Store& db, const std::string& chosen) {
  // Checked in order: `chosen`, then the stored setting, then the default. With nothing chosen and
  // nothing stored, the default key is used. The session is given the result in every case.
  std::string key = chosen;
  if (key.empty()) key = db.ReadSetting(kAppKeySettingKey).value_or(std::string());
  if (key.empty()) key = std::string(kDefaultAppKey);
  session.SetAppKey(key);
  return key;
}

void ApplyStoredSettings(WorkflowContext& context) {
  if (context.db == nullptr) return;
  // Only exactly "1" turns the lighter walk on; a missing setting reads as "0".
  context.light_walk = context.db->ReadSetting(kLightWalkSettingKey).value_or("0") == "1";
  SetBrowserUserAgent(context.db->ReadSetting(kUserAgentSettingKey).value_or(std::string()));
  // This is read back after it is set, so the endpoints carry whatever agent the program settled
  // on.
  context.endpoints.user_agent = BrowserUserAgent();
}

MarketContext MakeMarketContext(const WorkflowContext& context, WorkerObserver* events,
                                std::stop_token stop) {
  MarketContext market;
  // Copied field by field. A field added to both structs needs its own line here.
  // unattended_observer is not copied; `events` takes the observer's place.
  market.endpoints = context.endpoints;
  market.session = context.session;
  market.db = context.db;
  market.clock = context.clock;
  market.observer = events;
  market.stop = std::move(stop);
  market.pacing = context.pacing;
  market.backoff_base = context.backoff_base;
  market.timeout_seconds = context.timeout_seconds;
  market.extra_ca_file = context.extra_ca_file;
  market.picture_transport = context.picture_transport;
  market.transport = context.transport;
  market.verification = context.verification;
  market.light_walk = context.light_walk;
  market.calm = context.calm;
  market.routes = context.routes;
  return market;
}

std::shared_ptr<RouteBook> MakeRouteBook(std::string_view mode,
                                         const std::filesystem::path& data_folder,
                                         std::vector<std::string>* problems) {
  // A mode name that is not recognized falls back to kAuto.
  return std::make_shared<RouteBook>(RouteModeNamed(mode).value_or(RouteMode::kAuto),
                                     LoadRouteTable(data_folder / kRoutesFileName, problems));
}

}  // namespace qinghe
