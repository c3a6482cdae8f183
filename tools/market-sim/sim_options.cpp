/*
 * Turns the command line into a SimOptions value, starting from the defaults in SimOptions and
 * applying each recognised option in argument order. A repeated option overrides the earlier one,
 * except --fault, which adds one rule per use. Options that take a value consume the next argument
 * through a shared lambda that advances the loop index, and numeric options go through a strict
 * whole-text parse followed by a range check. The first bad or unknown argument stops parsing with
 * nullopt and an error text; --help ends the same way, but with the usage text and the help flag
 * set.
 */
#include "sim_options.h"

#include <charconv>
#include <string_view>

namespace qinghe::sim {
namespace {

// Accepts a number only when from_chars reads the entire text: "12x", "" and " 12" fail, as does a
// value beyond T's range, and for an unsigned T a leading minus fails too. Every caller rejects
// the option on failure, so a partly written `out` is never used.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

const char* SimUsage() {
  return R"(usage: qinghe-market-sim [options]
Serves the simulated marketplace on 127.0.0.1 and prints the port on the first line of
stdout. Runs until killed or until stdin reaches end of file.

  --port N          port to listen on (0 = any free port; default 0)
  --seed N          data set seed (default 1)
  --shops K         number of regular shops (default 12)
  --items N         items per regular shop (default: 8 to 70, by seed)
  --no-specials     leave out the special shops (quote in id, emoji titles, empty, big, ...)
  --now SECONDS     the clock the data set's times are relative to (default: now)
  --tls             serve HTTPS with a self-signed certificate made at start
  --cert-out FILE   with --tls: write that certificate (PEM) to FILE
  --fault RULE      a fault in force from the start; repeatable. RULE is "kind[=value]" or
                    "kind=K&value=V&path=PREFIX&count=N&after=M"
  --notice TEXT     content of /ruanjian/sxjk.html
  --notice1 TEXT    content of /ruanjian/sxjk1.html
  --log-max N       request log entries kept (default 20000)
  --ignore-stdin    do not exit at end of stdin
  --cpu N           run on CPU N only
  --threads N       server threads (default 32)
  --app-keys K,...  application keys the gateway knows (default 30691825,12574478)
  --api-set SET     which calls answer: spec (mobile search page, newarrival.list, detail
                    6.0), current (PC search, shop.simple.item.fetch, pcdetail.data.get,
                    shop.simple.fetch) or both (default); the others answer as retired
  --current-list-api NAME
                    the API name today's item list answers under
                    (default mtop.taobao.shop.simple.item.fetch; the old name is retired)
  --browser-only    answer only requests a browser page makes: the page "/" sets an anti-bot
                    cookie by script; gateway and search refuse without it or without
                    Sec-Fetch-Mode: cors; a first details call gets a script page setting x5sec
)";
}

std::optional<SimOptions> ParseSimOptions(int argc, char** argv, std::string* error, bool* help) {
  SimOptions o;
  *help = false;
  auto fail = [&](std::string message) -> std::optional<SimOptions> {
    *error = std::move(message);
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as this option's value by advancing the loop index `i` itself, so
    // the main loop skips it. At the last argument it yields nullopt and leaves `i` alone.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    // Generic over the field type, so the same step parses int, uint64_t, int64_t and size_t
    // fields. It fails when the value is absent or is not a whole number of that type, before any
    // range check runs.
    auto number = [&](auto& out) -> bool {
      const auto v = value();
      return v && ParseNumber(*v, out);
    };
    if (arg == "--help" || arg == "-h") {
      *help = true;
      return fail(SimUsage());
    } else if (arg == "--port") {
      if (!number(o.port) || o.port < 0 || o.port > 65535) return fail("--port needs 0..65535");
    } else if (arg == "--seed") {
      if (!number(o.seed)) return fail("--seed needs a whole number");
    } else if (arg == "--shops") {
      if (!number(o.shops) || o.shops < 0 || o.shops > 10000) return fail("--shops needs 0..10000");
    } else if (arg == "--items") {
      // Items stays -1 unless given, which leaves the count per shop to the seed; -1 cannot be
      // asked for explicitly, since negatives are refused.
      if (!number(o.items) || o.items < 0 || o.items > 100000)
        return fail("--items needs 0..100000");
    } else if (arg == "--no-specials") {
      o.specials = false;
    } else if (arg == "--now") {
      int64_t now = 0;
      // Parsed into a local first, so the optional stays empty unless a valid non-negative time
      // was given.
      if (!number(now) || now < 0) return fail("--now needs Unix seconds");
      o.now = now;
    } else if (arg == "--tls") {
      o.tls = true;
    } else if (arg == "--cert-out") {
      const auto v = value();
      if (!v) return fail("--cert-out needs a file name");
      o.cert_out = *v;
    } else if (arg == "--fault") {
      const auto v = value();
      if (!v) return fail("--fault needs a rule");
      std::string why;
      auto rule = ParseFaultRule(*v, &why);
      if (!rule) return fail("--fault: " + why);
      o.faults.push_back(*rule);
    } else if (arg == "--notice" || arg == "--notice1") {
      const auto v = value();
      // An empty text is accepted here; the server then keeps its default page, because it sets a
      // notice only when the text is non-empty.
      if (!v) return fail(std::string(arg) + " needs a text");
      (arg == "--notice" ? o.notice : o.notice1) = *v;
    } else if (arg == "--log-max") {
      if (!number(o.log_capacity) || o.log_capacity == 0)
        return fail("--log-max needs a number >= 1");
    } else if (arg == "--ignore-stdin") {
      o.watch_stdin = false;
    } else if (arg == "--cpu") {
      if (!number(o.cpu) || o.cpu < 0) return fail("--cpu needs a CPU number");
    } else if (arg == "--threads") {
      if (!number(o.threads) || o.threads < 1 || o.threads > 1024)
        return fail("--threads needs 1..1024");
    } else if (arg == "--browser-only") {
      o.browser_only = true;
    } else if (arg == "--app-keys") {
      const auto v = value();
      if (!v) return fail("--app-keys needs a list of keys");
      o.app_keys.clear();
      // Splits on commas and drops empty pieces: "a,,b," walks as "a", "", "b" and yields
      // {"a","b"}, while "," yields none and is refused below.
      for (std::string_view rest = *v; !rest.empty();) {
        const size_t comma = rest.find(',');
        const std::string_view key = rest.substr(0, comma);
        if (!key.empty()) o.app_keys.emplace_back(key);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
      if (o.app_keys.empty()) return fail("--app-keys needs at least one key");
    } else if (arg == "--api-set") {
      const auto v = value();
      if (v && *v == "spec") {
        o.api_set = ApiSet::kSpec;
      } else if (v && *v == "current") {
        o.api_set = ApiSet::kCurrent;
      } else if (v && *v == "both") {
        o.api_set = ApiSet::kBoth;
      } else {
        return fail("--api-set needs spec, current or both");
      }
    } else if (arg == "--current-list-api") {
      const auto v = value();
      if (!v || v->empty() || v->find_first_of("/?#& ") != std::string_view::npos)
        return fail("--current-list-api needs an API name");
      o.current_list_api = *v;
    } else {
      return fail("unknown option: " + std::string(arg) + "\n" + SimUsage());
    }
  }
  return o;
}

}  // namespace qinghe::sim
