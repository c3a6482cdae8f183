#include "cli/cli_options.h"

#include <charconv>
#include <chrono>
#include <limits>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "base/text_helpers.h"
#include "pgstore/store_location.h"
#include "web/proxy_address.h"
#include "workflows/shop_worker.h"

namespace qinghe {
namespace {

std::optional<long> ParseCount(std::string_view text) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

bool IsDate(std::string_view text) {
  return text.size() == 10 && DatePartOf(text).has_value();
}

bool IsFullTimestamp(std::string_view text) {
  const std::optional<DateTime> time = DateTime::Parse(text);
  return text.size() == 19 && time && FullTimestamp(*time) == text;
}

// Walks the arguments; an option's value is the next argument or follows "=".
class ArgReader {
 public:
  explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}

  bool Done() const { return i_ >= args_.size(); }
  const std::string& Peek() const { return args_[i_]; }
  std::string Next() { return args_[i_++]; }

  // When the current argument is `name` or `name=...`, consumes it and its value.
  // Sets `missing` when the value is absent.
  std::optional<std::string> Option(std::string_view name, bool& missing) {
    const std::string& a = args_[i_];
    if (a == name) {
      if (i_ + 1 >= args_.size()) {
        missing = true;  // left in place, so the caller can name it
        return std::nullopt;
      }
      i_ += 2;
      return args_[i_ - 1];
    }
    if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
      ++i_;
      return a.substr(name.size() + 1);
    }
    return std::nullopt;
  }

 private:
  const std::vector<std::string>& args_;
  std::size_t i_ = 0;
};

CliParse Fail(std::string error) {
  return {std::nullopt, std::move(error)};
}

// --format of shops and items: the text formats only (a workbook is no output for a terminal).
std::optional<ExportFormat> TextFormatOf(std::string_view name) {
  const std::optional<ExportFormat> format = ExportFormatOfName(name);
  if (format == ExportFormat::kXlsx) return std::nullopt;
  return format;
}

}  // namespace

CliParse ParseCliOptions(const std::vector<std::string>& args) {
  CliOptions o;
  ArgReader r(args);
  bool missing = false;

  // Options before the command.
  while (!r.Done() && r.Peek().starts_with("-")) {
    if (r.Peek() == "-h" || r.Peek() == "--help") {
      o.command = CliCommand::kHelp;
      return {o, {}};
    }
    if (r.Peek() == "--light") {
      o.light_walk = true;
      r.Next();
    } else if (r.Peek() == "--browser") {
      o.browser = true;
      r.Next();
    } else if (auto d = r.Option("--profile", missing)) {
      if (d->empty()) return Fail("--profile needs a folder");
      o.profile_dir = *d;
    } else if (auto v = r.Option("--data-dir", missing)) {
      o.data_dir = *v;
    } else if (auto route = r.Option("--route", missing)) {
      if (*route != "spec" && *route != "current" && *route != "auto") {
        return Fail("--route needs spec, current or auto");
      }
      o.route = *route;
    } else if (auto x = r.Option("--proxy", missing)) {
      std::string why;
      if (!ParseProxyAddress(*x, &why)) return Fail(why);
      o.proxy = *x;
    } else if (auto m = r.Option("--market", missing)) {
      o.market = *m;
    } else if (auto c = r.Option("--cookies-file", missing)) {
      o.cookies_file = *c;
    } else if (auto p = r.Option("--pace-ms", missing)) {
      o.pace_ms = ParseCount(*p);
      if (!o.pace_ms) return Fail("--pace-ms needs a whole number of milliseconds");
    } else if (auto t = r.Option("--timeout-ms", missing)) {
      o.timeout_ms = ParseCount(*t);
      if (!o.timeout_ms) return Fail("--timeout-ms needs a whole number of milliseconds");
    } else if (auto b = r.Option("--backoff-ms", missing)) {
      o.backoff_ms = ParseCount(*b);
      if (!o.backoff_ms) return Fail("--backoff-ms needs a whole number of milliseconds");
    } else if (auto s = r.Option("--store", missing)) {
      // A server address or the path of a store file; any other address (another scheme, a
      // blank value) would otherwise quietly fall back to the data folder's sj.db.
      if (TrimText(*s).empty() || (!IsServerStore(*s) && s->find("://") != std::string::npos)) {
        return Fail("--store needs a postgresql:// address or the path of a store file, not " +
                    std::string(*s));
      }
      o.store = *s;
    } else if (auto k = r.Option("--app-key", missing)) {
      if (k->empty() || k->find_first_not_of("0123456789") != std::string::npos) {
        return Fail("--app-key needs the decimal digits of an application key");
      }
      o.app_key = *k;
    } else if (auto n = r.Option("--now", missing)) {
      if (!IsFullTimestamp(*n)) return Fail("--now needs a time yyyy-MM-dd HH:mm:ss");
      o.now = *n;
    } else {
      return Fail(missing ? "option " + r.Peek() + " needs a value" : "unknown option " + r.Peek());
    }
  }
  if (r.Done()) return Fail("no command given");

  const std::string command = r.Next();
  if (command == "add") {
    o.command = CliCommand::kAdd;
  } else if (command == "update") {
    o.command = CliCommand::kUpdate;
  } else if (command == "shops") {
    o.command = CliCommand::kShops;
  } else if (command == "items") {
    o.command = CliCommand::kItems;
  } else if (command == "history") {
    o.command = CliCommand::kHistory;
  } else if (command == "top") {
    o.command = CliCommand::kTop;
  } else if (command == "auto") {
    o.command = CliCommand::kAuto;
  } else if (command == "delete") {
    o.command = CliCommand::kDelete;
  } else if (command == "worker") {
    o.command = CliCommand::kWorker;
  } else if (command == "backup") {
    o.command = CliCommand::kBackup;
  } else if (command == "restore") {
    o.command = CliCommand::kRestore;
  } else if (command == "help") {
    o.command = CliCommand::kHelp;
    return {o, {}};
  } else {
    return Fail("unknown command " + command);
  }

  if (o.command == CliCommand::kItems) {
    while (!r.Done()) {
      if (r.Peek() == "--no-refresh") {
        r.Next();
        o.refresh_details = false;
      } else if (auto fmt = r.Option("--format", missing)) {
        const std::optional<ExportFormat> format = TextFormatOf(*fmt);
        if (!format) return Fail("--format needs tsv, csv or json");
        o.format = *format;
      } else if (auto s = r.Option("--shop", missing)) {
        o.shop_id = *s;
      } else if (auto f = r.Option("--from", missing)) {
        if (!IsDate(*f)) return Fail("--from needs a date yyyy-MM-dd");
        o.from_date = *f;
      } else if (auto t = r.Option("--to", missing)) {
        if (!IsDate(*t)) return Fail("--to needs a date yyyy-MM-dd");
        o.to_date = *t;
      } else {
        return Fail(missing ? "option " + r.Peek() + " needs a value"
                            : "unknown argument " + r.Peek());
      }
    }
    return {o, {}};
  }

  if (o.command == CliCommand::kWorker) {
    while (!r.Done()) {
      long* count = nullptr;
      // The accepted range of the option's number, and the option's name for the message.
      long lowest = 1;
      long highest = std::numeric_limits<long>::max();
      std::string_view name;
      std::optional<std::string> value;
      if (r.Peek() == "--once") {
        r.Next();
        o.once = true;
        continue;
      }
      if (auto every = r.Option("--every", missing)) {
        const std::optional<std::chrono::minutes> interval = ParseCheckInterval(*every);
        if (!interval) return Fail("--every needs 10m to 24h, e.g. 30m or 2h");
        o.idle_ms = std::chrono::milliseconds(*interval).count();
        continue;
      }
      if (auto hours = r.Option("--active-hours", missing)) {
        o.active_hours = ParseActiveHours(*hours);
        if (!o.active_hours) return Fail("--active-hours needs hours like 8-23 or 08:00-23:00");
        continue;
      }
      if ((value = r.Option("--batch", missing))) {
        count = &o.batch;
        highest = kMaxShopBatch;
        name = "--batch";
      } else if ((value = r.Option("--lease-seconds", missing))) {
        count = &o.lease_seconds;
        lowest = kMinLeaseSeconds;
        highest = kMaxLeaseSeconds;
        name = "--lease-seconds";
      } else if ((value = r.Option("--idle-ms", missing))) {
        count = &o.idle_ms;
        name = "--idle-ms";
      } else if ((value = r.Option("--pause-ms", missing))) {
        count = &o.pause_ms;
        name = "--pause-ms";
      } else {
        return Fail(missing ? "option " + r.Peek() + " needs a value"
                            : "unknown argument " + r.Peek());
      }
      const std::optional<long> parsed = ParseCount(*value);
      if (!parsed || *parsed < lowest || *parsed > highest) {
        // A number the worker cannot use is refused here rather than wrapped into another one.
        return Fail(std::string(name) + " needs a whole number from " + std::to_string(lowest) +
                    (highest == std::numeric_limits<long>::max()
                         ? std::string()
                         : " to " + std::to_string(highest)));
      }
      *count = *parsed;
    }
    if (!IsServerStore(o.store)) return Fail("worker needs --store postgresql://…");
    return {o, {}};
  }

  if (o.command == CliCommand::kHistory || o.command == CliCommand::kTop) {
    const bool top = o.command == CliCommand::kTop;
    while (!r.Done()) {
      if (auto fmt = r.Option("--format", missing)) {
        const std::optional<ExportFormat> format = TextFormatOf(*fmt);
        if (!format) return Fail("--format needs tsv, csv or json");
        o.format = *format;
      } else if (!top && !r.Peek().starts_with("-")) {
        o.args.push_back(r.Next());
      } else if (auto d = top ? r.Option("--days", missing) : std::nullopt) {
        const std::optional<long> days = ParseCount(*d);
        if (!days || *days < 1) return Fail("--days needs a whole number of days from 1");
        o.top_days = *days;
      } else if (auto b = top ? r.Option("--by", missing) : std::nullopt) {
        if (!GainMetricNamed(*b)) return Fail("--by needs favs, sales or reviews");
        o.top_by = *b;
      } else if (auto s = top ? r.Option("--shop", missing) : std::nullopt) {
        o.shop_id = *s;
      } else if (auto l = top ? r.Option("--limit", missing) : std::nullopt) {
        const std::optional<long> limit = ParseCount(*l);
        if (!limit || *limit < 1) return Fail("--limit needs a whole number from 1");
        o.top_limit = *limit;
      } else {
        return Fail(missing ? "option " + r.Peek() + " needs a value"
                            : "unknown argument " + r.Peek());
      }
    }
    if (!top && o.args.size() != 1) return Fail("history needs one item id");
    return {o, {}};
  }

  if (o.command == CliCommand::kShops) {
    while (!r.Done()) {
      auto fmt = r.Option("--format", missing);
      if (!fmt) {
        return Fail(missing ? "option " + r.Peek() + " needs a value" : "shops takes no arguments");
      }
      const std::optional<ExportFormat> format = TextFormatOf(*fmt);
      if (!format) return Fail("--format needs tsv, csv or json");
      o.format = *format;
    }
    return {o, {}};
  }

  if (o.command == CliCommand::kAdd && !r.Done()) {
    if (auto file = r.Option("--from-file", missing)) {
      if (!r.Done()) return Fail("add --from-file takes one file and no names");
      o.from_file = *file;
      return {o, {}};
    }
    if (missing) return Fail("option --from-file needs a value");
  }

  // A lone "--" ends the options, so a name may begin with "-".
  if (!r.Done() && r.Peek() == "--") r.Next();
  while (!r.Done()) o.args.push_back(r.Next());

  switch (o.command) {
    case CliCommand::kAdd:
      if (o.args.empty()) return Fail("add needs at least one shop name");
      break;
    case CliCommand::kUpdate:
    case CliCommand::kShops:
      if (!o.args.empty()) return Fail(command + " takes no arguments");
      break;
    case CliCommand::kAuto:
      if (o.args.empty() || (o.args[0] != "on" && o.args[0] != "off")) {
        return Fail("auto needs on or off");
      }
      o.auto_on = o.args[0] == "on";
      o.args.erase(o.args.begin());
      if (o.args.empty()) return Fail("auto needs at least one shop id");
      break;
    case CliCommand::kDelete:
      if (o.args.empty()) return Fail("delete needs at least one shop id");
      break;
    case CliCommand::kBackup:
    case CliCommand::kRestore:
      if (o.args.size() != 1) return Fail(command + " needs one file");
      break;
    case CliCommand::kItems:
    case CliCommand::kWorker:
    case CliCommand::kHistory:
    case CliCommand::kTop:
    case CliCommand::kHelp:
      break;
  }
  return {o, {}};
}

const char* CliUsageText() {
  return "usage: qinghe-cli [--data-dir DIR | --store URL] [--market URL] [--cookies-file FILE]\n"
         "                  [--proxy URL]\n"
         "                  [--pace-ms N] [--timeout-ms N] [--backoff-ms N] [--app-key K]\n"
         "                  [--now \"yyyy-MM-dd HH:mm:ss\"]\n"
         "                  [--light] [--route spec|current|auto]\n"
         "                  [--browser [--profile DIR]]\n"
         "                  COMMAND\n"
         "\n"
         "commands:\n"
         "  add NAME...            add shops by exact name (one search per name), shop link\n"
         "                         (https://shopN.taobao.com/, any link with user_id= or\n"
         "                         user_number_id=) or item link (item.taobao.com/item.htm?id=,\n"
         "                         detail.tmall.com/item.htm?id=)\n"
         "  add --from-file FILE   add the shops named in the first column of a .txt, .csv\n"
         "                         or .xlsx file (blank lines, a header row and repeats\n"
         "                         skipped), paced, with progress and a summary; the names\n"
         "                         that found no shop go to FILE-未找到.txt beside it\n"
         "  update                 refresh the shop list, then fetch the new arrivals of every\n"
         "                         shop whose auto-update is on and that was not refreshed\n"
         "                         within a day\n"
         "  shops [--format F]     print the shop list: a header line, then one tab-separated\n"
         "                         line per shop (columns 1-12 of the shop list)\n"
         "  items [--shop ID] [--from yyyy-MM-dd] [--to yyyy-MM-dd] [--no-refresh] [--format F]\n"
         "                         print the new-item list (columns 1-12 and the three 7-day\n"
         "                         trends, tab-separated, header first); defaults: the last 30\n"
         "                         days to today, all shops,\n"
         "                         details refreshed from the marketplace first\n"
         "                         --format tsv (default), csv (UTF-8 with BOM, RFC 4180) or\n"
         "                         json (an array of objects keyed by the column titles)\n"
         "  history ITEM_ID [--format F]\n"
         "                         print the item's readings, oldest first: one line per\n"
         "                         details refresh that changed its price, sales, reviews,\n"
         "                         favourites or shelf state\n"
         "  top [--days N] [--by favs|sales|reviews] [--shop ID] [--limit N] [--format F]\n"
         "                         print the items first read in the last N days (default 30)\n"
         "                         that gained most per day since (default: favourites, all\n"
         "                         shops, 20 items)\n"
         "  auto on|off ID...      switch auto-update of shops by id\n"
         "  delete ID...           delete shops by id (their items stay)\n"
         "  worker [--batch N] [--lease-seconds N] [--every 30m] [--active-hours 8-23]\n"
         "         [--idle-ms N] [--pause-ms N] [--once]\n"
         "                         with --store: claim due shops of the shared store N at a\n"
         "                         time (default 5) under a lease (default 900 s), walk and\n"
         "                         stamp them, until Ctrl-C/SIGTERM (leases given back); on a\n"
         "                         login or check refusal give every shop back and pause\n"
         "                         (default 30 min); --once: end when no shop is due;\n"
         "                         --every: look for due shops that often when none is due\n"
         "                         (10m to 24h; default 1 min), once on waking from sleep;\n"
         "                         --active-hours: claim shops only within these hours\n"
         "                         (outside them wait, or with --once end)\n"
         "  backup FILE            write a consistent copy of sj.db to FILE, also while the\n"
         "                         window or an update writes (SQLite's online backup; the\n"
         "                         copy is checked, then renamed into place)\n"
         "  restore FILE           replace sj.db by FILE once FILE is checked (an SQLite file,\n"
         "                         sound, with the shop and item tables); refused while the\n"
         "                         window or another qinghe-cli has sj.db open; the replaced\n"
         "                         file is kept as sj.db.before-restore\n"
         "  store copy --from FILE --to URL\n"
         "                         copy sj.db into a PostgreSQL database; rows already there\n"
         "                         are kept, so it can run again and resumes after a stop;\n"
         "                         prints each table's row counts and checksums\n"
         "  notify list            print the alert channels (no secrets)\n"
         "  notify test [NAME]     send a test message to every channel, or to the one named\n"
         "  notify digest [DATE]   send the day's digest (default today), once per channel\n"
         "  notify import          save the channels of --notify-config FILE as the settings\n"
         "                         (secrets in notify-secrets.json beside sj.db, mode 0600)\n"
         "\n"
         "options:\n"
         "  --data-dir DIR         folder of sj.db (default: beside the program when writable,\n"
         "                         else $XDG_DATA_HOME/qinghe)\n"
         "  --store URL|FILE       a shared store on a PostgreSQL server\n"
         "                         (postgresql://user:password@host:port/database), or a\n"
         "                         store file of that path, instead of the data folder's\n"
         "                         sj.db; any other address is refused\n"
         "  --market URL           one base URL replacing every marketplace host\n"
         "  --proxy URL            send every marketplace request through this proxy:\n"
         "                         http://host:port or socks5://host:port, optionally\n"
         "                         with user[:password]@ before the host; a user without\n"
         "                         a password takes it from notify-secrets.json beside\n"
         "                         sj.db (channel \"proxy\", field \"password\")\n"
         "  --cookies-file FILE    the login cookies: a cookie file as the window's\n"
         "                         \"导出登录状态\" writes it (cookies.txt layout, HttpOnly and\n"
         "                         Secure kept), or cookie text (name=value; ...); with\n"
         "                         --browser they are imported into the browser profile\n"
         "  --browser              make every marketplace request from the embedded browser\n"
         "                         (offscreen, no display needed; needs the build with the\n"
         "                         window), as the window does by default\n"
         "  --profile DIR          with --browser: the browser profile folder (default: the\n"
         "                         window's, browser-profile beside sj.db)\n"
         "  --pace-ms N            the wait before each item insert, details fetch and shop\n"
         "                         stamp (default 1000; for tests)\n"
         "  --timeout-ms N         request time limits (for tests)\n"
         "  --backoff-ms N         the first wait after the gateway refused a call for traffic;\n"
         "                         it doubles per refusal up to 30 min, and the fourth refusal\n"
         "                         in a row ends the run (default 60000)\n"
         "  --app-key K            the application key signed calls carry (default: the key\n"
         "                         the gateway last accepted, else 30691825; an unknown key\n"
         "                         falls back to 12574478, which is then remembered)\n"
         "  --now TIME             run as of this local time instead of the clock (replays,\n"
         "                         tests)\n"
         "  --light                the lighter walk (节省请求): stop paging at the first page\n"
         "                         with nothing new; refresh details daily for items stored\n"
         "                         within 7 days, weekly for older ones (default: as set in\n"
         "                         the window, else every page and every item each day)\n"
         "  --route R              which calls to ask: spec (the classic calls), current\n"
         "                         (today's calls) or auto (default: each kind of call on the\n"
         "                         remembered route, moving to the other once when it is\n"
         "                         retired); routes.json beside sj.db may override fields\n"
         "  --notify-config FILE   alert channels and digest hour from a JSON file (servers);\n"
         "                         default: the channels set in the window (通知设置)\n"
         "  --no-notify            update sends no alert (by default it alerts the channels\n"
         "                         of the new items it stored, and sends the digest when due)\n"
         "\n"
         "Log lines go to stderr, one per message; a message box is a stderr line\n"
         "\"信息：\" + its text. Every Yes/No question is answered Yes.\n"
         "Ctrl-C stops the running work cleanly.\n"
         "\n"
         "exit status:\n"
         "  0    success\n"
         "  1    a failure: an add found no shop for some name, an update ended with\n"
         "       \"获取数据异常终止\" (network, traffic limit, broken answer), a shop id is\n"
         "       not monitored, or sj.db cannot be opened\n"
         "  2    usage error\n"
         "  3    login needed: the marketplace refused the login (\"请登陆淘宝账号\"); log in\n"
         "       again and pass the new cookies\n"
         "  4    verification needed: the marketplace wants a security check (the log line\n"
         "       says \"验证\" and gives its address): pass the check in the window, then run\n"
         "       again\n"
         "  130  stopped by Ctrl-C\n";
}

}  // namespace qinghe
