/*
 * Serves the verification pages and the answers that send a client to them. ChallengeAnswer
 * renders an outstanding challenge in one of three styles, each pointing at a punish URL that
 * carries the challenge data. The verification page echoes that data in a hidden form field. A
 * request to the pass path records its user agent with the context's challenge book and sets the
 * x5sec cookie from it.
 */
#include "punish_pages.h"

#include <string>

#include "base/json_quote.h"
#include "html_page.h"
#include "text_util.h"

namespace qinghe::sim {
namespace {

constexpr std::string_view kPunishPath = "/punish";
constexpr std::string_view kTmdPunishPath = "/_____tmd_____/punish";
constexpr std::string_view kPassPath = "/punish/pass";

std::string PunishUrl(const SimContext& ctx, std::string_view path, std::string_view data) {
  // For path /punish and data d, the result is origin + "/punish?x5secdata=d&x5step=1".
  return ctx.origin + std::string(path) + "?x5secdata=" + std::string(data) + "&x5step=1";
}

Answer Redirect(const std::string& location) {
  Answer a = HtmlPage(302, "302 Found",
                      "<a href=\"" + HtmlEscape(location) + "\">" + HtmlEscape(location) + "</a>");
  a.headers.emplace_back("Location", location);
  return a;
}

Answer VerificationPage(const httplib::Request& req) {
  const std::string data = req.has_param("x5secdata") ? req.get_param_value("x5secdata") : "";
  return HtmlPage(200, "验证码拦截",
                  "<h1>验证码拦截</h1><p>亲，访问被拒绝了，请完成验证后继续。</p>"
                  "<form id=\"pass-form\" method=\"post\" action=\"" +
                      std::string(kPassPath) +
                      "\"><input type=\"hidden\" name=\"x5secdata\" value=\"" + HtmlEscape(data) +
                      "\"><button type=\"submit\" id=\"pass\">通过验证</button></form>");
}

Answer PassPage(const SimContext& ctx, const httplib::Request& req) {
  // Any request to the pass path passes, whatever its method or its x5secdata.
  ctx.challenges.NotePassAgent(req.get_header_value("User-Agent"));
  Answer a = HtmlPage(200, "验证通过", "<h1>验证通过</h1>");
  a.headers.emplace_back("Set-Cookie", "x5sec=" + ctx.challenges.PassValue() + "; Path=/");
  return a;
}

}  // namespace

bool IsPunishPath(std::string_view path) {
  return path == kPunishPath || path == kTmdPunishPath || path == kPassPath;
}

Answer PunishPage(const SimContext& ctx, const httplib::Request& req) {
  // /punish and the tmd path get the same page; only the pass path differs.
  if (req.path == kPassPath) return PassPage(ctx, req);
  return VerificationPage(req);
}

Answer ChallengeAnswer(const SimContext& ctx, const Challenge& challenge, const GatewayCall& call) {
  switch (challenge.style) {
    case ChallengeStyle::kValidate:
      return GatewayAnswer(
          call, "FAIL_SYS_USER_VALIDATE::哎哟喂,被挤爆啦,请稍后重试!",
          "{\"url\":" + JsonQuoted(PunishUrl(ctx, kPunishPath, challenge.data)) + "}");
    case ChallengeStyle::kRgv587: {
      Answer a;
      // This style is plain JSON, not wrapped in the call's callback.
      a.content_type = "application/json;charset=UTF-8";
      a.body = "{\"rgv587_flag\":\"sm\",\"url\":" +
               JsonQuoted(PunishUrl(ctx, kTmdPunishPath, challenge.data)) + "}";
      return a;
    }
    case ChallengeStyle::kRedirect: {
      Answer a = Redirect(PunishUrl(ctx, kTmdPunishPath, challenge.data));
      a.headers.emplace_back("Set-Cookie",
                             "tfstk=" + Md5Hex("tfstk:" + challenge.data) + "; Path=/");
      return a;
    }
  }
  // Reached only with a style value outside the three cases.
  return GatewayAnswer(call, "FAIL_SYS_USER_VALIDATE::哎哟喂,被挤爆啦,请稍后重试!", "{}");
}

Answer LoginRedirect(const SimContext& ctx, const httplib::Request& req) {
  return Redirect(ctx.origin +
                  "/login.htm?redirectURL=" + UrlEncodeComponent(ctx.origin + req.target));
}

}  // namespace qinghe::sim
