/*
 * Serves the simulated login flow, the account page and the item page as HTML. A POST with both
 * form fields bumps the context's login counter, derives every session cookie from the seed and
 * that counter, and redirects into the account area. Later requests count as logged in only
 * through a non-empty cookie2. The account page shows the nickname read back from _nk_, and the
 * item page looks its id up in the data set.
 */
#include "login_pages.h"

#include "html_page.h"
#include "text_util.h"

namespace qinghe::sim {
namespace {

Answer Redirect(const SimContext& ctx, const std::string& path) {
  Answer a = HtmlPage(302, "302 Found", "<a href=\"" + path + "\">" + path + "</a>");
  // The Location header is absolute, with the origin before the path, while the body link keeps
  // the bare path.
  a.headers.emplace_back("Location", ctx.origin + path);
  return a;
}

std::string FormParam(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

Answer LoginForm(const std::string& message) {
  std::string body = "<h1>淘宝登录</h1>";
  if (!message.empty()) body += "<p id=\"error\">" + HtmlEscape(message) + "</p>";
  body +=
      "<form id=\"login-form\" method=\"post\" action=\"/login.htm\">"
      "<input type=\"text\" id=\"fm-login-id\" name=\"TPL_username\" "
      "placeholder=\"手机号/会员名/邮箱\">"
      "<input type=\"password\" id=\"fm-login-password\" name=\"TPL_password\" "
      "placeholder=\"请输入登录密码\">"
      "<button type=\"submit\" id=\"login-submit\">登录</button>"
      "</form>";
  return HtmlPage(200, "淘宝登录", body);
}

bool LoggedIn(const httplib::Request& req) {
  for (const auto& [name, value] : ParseCookieHeader(req.get_header_value("Cookie"))) {
    // Only a non-empty cookie2 matters; its value is never compared with one that was issued.
    if (name == "cookie2" && !value.empty()) return true;
  }
  return false;
}

}  // namespace

Answer LoginPage(SimContext& ctx, const httplib::Request& req) {
  if (req.method != "POST") return LoginForm("");
  const std::string user = FormParam(req, "TPL_username");
  const std::string password = FormParam(req, "TPL_password");
  // If either field is empty, the form comes back with an error, no cookies are set and the
  // counter stays as it was.
  if (user.empty() || password.empty()) return LoginForm("请输入账户名和密码");

  // Session values are digests of the seed and a login counter: deterministic per run order.
  const uint64_t n = ++ctx.logins;
  // For seed 7 and the first login the stem is "7:1", and unb becomes 2200000001.
  const std::string stem = std::to_string(ctx.seed) + ":" + std::to_string(n);
  const std::string nick = UrlEncodeComponent(user);
  Answer a = Redirect(ctx, "/mytaobao/index.html");
  a.headers.emplace_back("Set-Cookie",
                         "cookie2=" + Md5Hex("cookie2:" + stem) + "; Path=/; HttpOnly");
  a.headers.emplace_back("Set-Cookie",
                         "unb=" + std::to_string(2200000000ULL + n) + "; Path=/; HttpOnly");
  a.headers.emplace_back("Set-Cookie",
                         "sgcookie=E100" + Md5Hex("sg:" + stem) + "; Path=/; HttpOnly");
  a.headers.emplace_back("Set-Cookie",
                         "_tb_token_=" + Md5Hex("tb:" + stem).substr(0, 13) + "; Path=/");
  a.headers.emplace_back("Set-Cookie", "tracknick=" + nick + "; Path=/");
  a.headers.emplace_back("Set-Cookie", "_nk_=" + nick + "; Path=/");
  return a;
}

Answer AccountPage(const SimContext& ctx, const httplib::Request& req) {
  if (req.path.starts_with("/mytaobao/")) {
    // Both branches redirect, so a /mytaobao/ path never renders a page itself.
    return Redirect(ctx, LoggedIn(req) ? "/mlapp/mytaobao.html" : "/login.htm");
  }
  if (!LoggedIn(req)) {
    return HtmlPage(200, "我的淘宝", "<p>您还没有登录。<a href=\"/login.htm\">请登录</a></p>");
  }
  std::string nick;
  for (const auto& [name, value] : ParseCookieHeader(req.get_header_value("Cookie"))) {
    // If there are several _nk_ cookies, the last one wins. Its value is the URL-encoded nick set
    // at login, and here it is only HTML-escaped.
    if (name == "_nk_") nick = value;
  }
  return HtmlPage(200, "我的淘宝", "<h1>我的淘宝</h1><p id=\"nick\">" + HtmlEscape(nick) + "</p>");
}

Answer ItemPage(const SimContext& ctx, const httplib::Request& req) {
  const std::string id = req.has_param("id") ? req.get_param_value("id") : std::string();
  const Item* item = ctx.data.FindItem(id);
  if (!item)
    return HtmlPage(404, "宝贝不存在", "<p>很抱歉，您查看的宝贝不存在，可能已下架或者被转移。</p>");
  return HtmlPage(200, item->title,
                  "<h1 id=\"title\">" + HtmlEscape(item->title) + "</h1><img src=\"//" +
                      ctx.host_port + item->pic_path + "\" alt=\"\"><p id=\"price\">¥" +
                      HtmlEscape(item->price_text) + "</p><p id=\"item-id\">" + HtmlEscape(id) +
                      "</p>");
}

}  // namespace qinghe::sim
