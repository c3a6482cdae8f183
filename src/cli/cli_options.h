#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/table_export.h"
#include "store/item_trends_store.h"
#include "workflows/check_schedule.h"

namespace qinghe {

enum class CliCommand {
  kAdd,
  kUpdate,
  kShops,
  kItems,
  kHistory,
  kTop,
  kAuto,
  kDelete,
  kWorker,
  kBackup,
  kRestore,
  kHelp
};

struct CliOptions {
  std::string data_dir;            // --data-dir; empty: the usual data folder
  std::string market;              // --market base URL; empty: the marketplace's own hosts
  std::string cookies_file;        // --cookies-file
  std::optional<long> pace_ms;     // --pace-ms
  std::optional<long> timeout_ms;  // --timeout-ms
  std::optional<long> backoff_ms;  // --backoff-ms
  std::string app_key;             // --app-key; empty: the remembered key or the default
  std::string store;               // --store postgresql://…; empty: sj.db of the data folder
  std::string now;                 // --now "yyyy-MM-dd HH:mm:ss"; empty: the system clock
  bool light_walk = false;         // --light
  bool browser = false;            // --browser: marketplace requests through the embedded browser
  std::string profile_dir;         // --profile; empty: the window's browser profile folder
  std::string route = "auto";      // --route spec|current|auto: which calls to ask
  std::string proxy;               // --proxy scheme://[user[:password]@]host:port; empty: none

  CliCommand command = CliCommand::kHelp;
  std::vector<std::string> args;  // add: names; auto: ids (after on|off); delete: ids;
                                  // history: the item id; backup, restore: the file
  bool auto_on = false;           // auto on|off
  std::string from_file;          // add --from-file FILE: the shops of a list file

  // items
  std::string shop_id = "0";    // --shop; "0" = all shops
  std::string from_date;        // --from yyyy-MM-dd; empty: 30 days before today
  std::string to_date;          // --to yyyy-MM-dd; empty: today
  bool refresh_details = true;  // cleared by --no-refresh

  // worker
  long batch = 5;                           // --batch: shops claimed at a time
  long lease_seconds = 900;                 // --lease-seconds
  long idle_ms = 60'000;                    // --idle-ms: the wait when no shop is due
  long pause_ms = 1'800'000;                // --pause-ms: the pause after a login or check refusal
  bool once = false;                        // --once: end when no shop is due
  std::optional<ActiveHours> active_hours;  // --active-hours 8-23: claim only then

  // top (--shop is shop_id above)
  long top_days = 30;           // --days: items first read in the last N days
  std::string top_by = "favs";  // --by favs|sales|reviews
  long top_limit = 20;          // --limit

  // shops, items, history, top: --format tsv|csv|json of the printed table
  ExportFormat format = ExportFormat::kTsv;
};

struct CliParse {
  std::optional<CliOptions> options;  // nullopt: usage error
  std::string error;                  // what was wrong, for the usage error
};

CliParse ParseCliOptions(const std::vector<std::string>& args);

// The usage text printed with a usage error and for --help.
const char* CliUsageText();

}  // namespace qinghe
