/*
 * Puts up the --browser-only checks in front of gateway and search requests. The origin page's
 * script builds an "isg" cookie from the User-Agent and the time with the same FNV-1a hash that
 * AntiBotValue uses. BrowserGuard then needs Sec-Fetch-Mode: cors together with such a cookie,
 * fresh within kAntiBotFreshMs. A gateway request that fails gets a FAIL_SYS_USER_VALIDATE answer
 * naming a deny address, and a search gets a captcha page. A details call without an accepted
 * x5sec gets a script page that sets one and reloads the same target.
 */
#include "browser_guard.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "base/json_quote.h"
#include "html_page.h"
#include "jsonp.h"
#include "text_util.h"

namespace qinghe::sim {
namespace {

constexpr std::string_view kCheckRet = "FAIL_SYS_USER_VALIDATE::哎哟喂,被挤爆啦,请稍后重试!";

int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Each byte is taken unsigned so non-ASCII text hashes like the script's UTF-8 bytes; the script's
// Math.imul(...) >>> 0 keeps the same 32-bit wraparound.
uint32_t Fnv1a(std::string_view bytes) {
  uint32_t hash = 0x811c9dc5U;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x01000193U;
  }
  return hash;
}

// The first cookie of that name in the Cookie header, or an empty string when there is none.
std::string CookieNamed(const httplib::Request& req, std::string_view name) {
  for (const auto& [cookie, value] : ParseCookieHeader(req.get_header_value("Cookie"))) {
    if (cookie == name) return value;
  }
  return {};
}

// The script of the origin page: the cookie is written after the page has loaded, as the
// marketplace's own scripts do, and renewed while the page stays open.
constexpr std::string_view kAntiBotScript = R"(<script>
(function () {
  function hash(text) {
    var bytes = new TextEncoder().encode(text), h = 0x811c9dc5;
    for (var i = 0; i < bytes.length; i++) { h ^= bytes[i]; h = Math.imul(h, 0x01000193) >>> 0; }
    return ('0000000' + h.toString(16)).slice(-8);
  }
  function renew() {
    var t = String(Date.now());
    document.cookie = 'isg=' + t + '-' + hash(navigator.userAgent + '|' + t) + '; path=/';
  }
  window.addEventListener('load', function () {
    setTimeout(renew, 100);
    setInterval(renew, REFRESH_MS);
  });
})();
</script>)";

std::string DenyAddress(const SimContext& ctx) {
  return ctx.origin + "/_____tmd_____/punish?x5secdata=deny&x5step=2&action=deny";
}

// The token call gets a plain JSON envelope. Every other gateway kind gets a jsonp answer named as
// the classic list call for list calls and as the classic details call otherwise, shop info
// included. The callback comes from the request, else from the default.
Answer GatewayRefusal(const SimContext& ctx, RequestKind kind, const httplib::Request& req) {
  const std::string data = "{\"url\":" + JsonQuoted(DenyAddress(ctx)) + "}";
  if (kind == RequestKind::kTokenCall) {
    Answer a;
    a.content_type = "application/json;charset=UTF-8";
    a.body = Envelope("mtop.taobao.baichuan.smb.get", "1.0", kCheckRet, data);
    return a;
  }
  const bool list = kind == RequestKind::kListCall;
  const GatewayCall call{list ? "mtop.shop.newarrival.list.get" : "mtop.taobao.detail.getdetail",
                         list ? "1.1" : "6.0",
                         CallbackName(req, list ? "mtopjsonp1" : "mtopjsonp3")};
  return GatewayAnswer(call, kCheckRet, data);
}

Answer CaptchaPage(const SimContext& ctx) {
  return HtmlPage(200, "captcha",
                  "<h1>captcha</h1><p>亲，访问受限了，请拖动滑块完成验证。</p><a href=\"" +
                      DenyAddress(ctx) + "\">验证</a>");
}

Answer ScriptPage(const SimContext& ctx, const httplib::Request& req) {
  // The origin plus the full target, query included, so location.replace repeats the very call,
  // now carrying x5sec.
  const std::string back = ctx.origin + req.target;
  return HtmlPage(200, "x5",
                  "<script>document.cookie = 'x5sec=" + ScriptPageX5sec(ctx.seed) +
                      "; path=/';\nlocation.replace(" + JsonQuoted(back) +
                      ");</script><p>正在验证…</p>");
}

// The fixed per-seed script-page value and the challenge book's pass value both count; an empty
// cookie never does.
bool AcceptedX5sec(const SimContext& ctx, std::string_view x5sec) {
  return !x5sec.empty() &&
         (x5sec == ScriptPageX5sec(ctx.seed) || x5sec == ctx.challenges.PassValue());
}

}  // namespace

std::string AntiBotValue(std::string_view user_agent, int64_t time_ms) {
  const std::string t = std::to_string(time_ms);
  char hex[9];
  // %08x pads to eight digits, so hash 0xabc becomes "00000abc", matching the script's slice(-8).
  std::snprintf(hex, sizeof hex, "%08x", Fnv1a(std::string(user_agent) + "|" + t));
  return t + "-" + hex;
}

// With now_ms 100000, cookie times from 40000 to 160000 are in the window. The whole value must
// then equal the one recomputed for this User-Agent, so a cookie made for another agent fails.
bool AntiBotFresh(std::string_view value, std::string_view user_agent, int64_t now_ms) {
  const std::size_t dash = value.find('-');
  if (dash == std::string_view::npos) return false;
  int64_t t = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + dash, t);
  // The digits before the first dash must parse completely as the time; "12x-..." fails.
  if (ec != std::errc() || end != value.data() + dash) return false;
  if (t < now_ms - kAntiBotFreshMs || t > now_ms + kAntiBotFreshMs) return false;
  return value == AntiBotValue(user_agent, t);
}

std::string ScriptPageX5sec(uint64_t seed) {
  // Depends only on the seed: 24 MD5 hex digits after "x5page".
  return "x5page" + Md5Hex("x5page:" + std::to_string(seed)).substr(0, 24);
}

Answer OriginPage(bool browser_only) {
  std::string body = "<h1>淘宝网触屏版</h1>";
  if (browser_only) {
    std::string script(kAntiBotScript);
    const std::size_t at = script.find("REFRESH_MS");
    // Fills the REFRESH_MS placeholder of the script with the renewal period in milliseconds.
    script.replace(at, std::string_view("REFRESH_MS").size(), std::to_string(kAntiBotRefreshMs));
    body += script;
  }
  return HtmlPage(200, "淘宝网触屏版", body);
}

std::optional<Answer> BrowserGuard(const SimContext& ctx, RequestKind kind,
                                   const httplib::Request& req) {
  const bool gateway = kind == RequestKind::kTokenCall || kind == RequestKind::kListCall ||
                       kind == RequestKind::kDetailsCall || kind == RequestKind::kShopInfoCall;
  // Pages, pictures and every other kind go on untouched.
  if (!gateway && kind != RequestKind::kSearch) return std::nullopt;
  const bool from_page = req.get_header_value("Sec-Fetch-Mode") == "cors";
  const bool fresh = AntiBotFresh(CookieNamed(req, kAntiBotCookie),
                                  req.get_header_value("User-Agent"), NowMillis());
  if (!from_page || !fresh) {
    return gateway ? GatewayRefusal(ctx, kind, req) : CaptchaPage(ctx);
  }
  // x5sec is checked only for details calls, and only after the anti-bot check has passed.
  if (kind == RequestKind::kDetailsCall && !AcceptedX5sec(ctx, CookieNamed(req, "x5sec"))) {
    return ScriptPage(ctx, req);
  }
  return std::nullopt;
}

}  // namespace qinghe::sim
