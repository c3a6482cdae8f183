/*
 * Turns the stored proxy setting into the run's proxy, and turns the dialog's input into a new
 * setting. ProxyOfSetting parses the stored address and fetches its password from the secret
 * store, or reports why a proxy that is set cannot be used. ProxyStartLines turns that result into
 * start-up log lines. ChangeProxySetting checks a new address and password and updates the secret
 * store. It returns the password-free text from ProxySettingText together with the matching log
 * line.
 */
#include "app/network/proxy_setting.h"

#include "base/text_helpers.h"
#include "notify/proxy_secret.h"
#include "notify/secret_store.h"

namespace qinghe {
namespace {

constexpr std::string_view kAfterRestartText = "（重新启动后生效）";

}  // namespace

RunProxy ProxyOfSetting(const std::optional<std::string>& stored, SecretStore& secrets) {
  RunProxy run;
  // No setting, or one made only of blanks, means no proxy and no refusal: both fields of the
  // result stay empty.
  if (!stored || TrimText(*stored).empty()) return run;
  std::string error;
  std::optional<ProxyAddress> proxy = ParseProxyAddress(TrimText(*stored), &error);
  if (!proxy) {
    run.unusable = "代理设置不可用：" + error;
    return run;
  }
  // FillProxyPassword returns an empty text on success; any other text is why the password could
  // not be read.
  const std::string problem = FillProxyPassword(*proxy, secrets);
  if (!problem.empty()) {
    run.unusable = ProxyFailureText(proxy->Shown(), "的密码读不到：" + problem);
    return run;
  }
  run.proxy = std::move(proxy);
  return run;
}

std::vector<std::string> ProxyStartLines(const RunProxy& run, bool through_browser) {
  std::vector<std::string> lines;
  // An unusable proxy yields only its reason line, because proxy stays empty in that case.
  if (!run.unusable.empty()) lines.push_back(run.unusable + std::string(kNothingSentText));
  if (!run.proxy) return lines;
  lines.push_back(std::string(kUsingProxyText) + run.proxy->Shown());
  // Only a socks5 proxy with a user, used through the browser, adds the warning; e.g. an http
  // proxy with a user through the browser gets just the 使用代理 line.
  if (through_browser && run.proxy->scheme == "socks5" && !run.proxy->user.empty()) {
    lines.emplace_back(kSocksUserInBrowserText);
  }
  return lines;
}

std::string ProxySettingText(const ProxyAddress& proxy) {
  std::string text = proxy.scheme + "://";
  if (!proxy.user.empty()) text += UrlEncode(proxy.user, true, true) + "@";
  return text + proxy.host + ":" + std::to_string(proxy.port);
}

std::optional<ProxyChange> ChangeProxySetting(std::string_view address, std::string_view password,
                                              SecretStore& secrets, std::string* error) {
  const std::string trimmed = TrimText(address);
  if (trimmed.empty()) {
    // An empty address also removes the saved password; if that removal fails, nothing is kept and
    // the change is refused.
    if (!secrets.RemoveChannel(kProxySecretChannel)) {
      *error = "代理密码无法删除：" + secrets.Problem();
      return std::nullopt;
    }
    return ProxyChange{
        {}, std::string(kProxyCaption) + "：不使用代理" + std::string(kAfterRestartText)};
  }
  std::optional<ProxyAddress> proxy = ParseProxyAddress(trimmed, error);
  if (!proxy) return std::nullopt;
  // A password written inside the address takes precedence over the password field.
  if (proxy->password.empty()) proxy->password = std::string(password);
  if (proxy->user.empty() && !proxy->password.empty()) {
    *error = "代理地址没有用户名，不需要密码；请写成 http://用户名@主机:端口";
    return std::nullopt;
  }
  // With no user, the saved password is removed. With a user but no password from either source,
  // the password kept before stays untouched. Otherwise the new password is written.
  const bool kept = proxy->user.empty() ? secrets.RemoveChannel(kProxySecretChannel)
                                        : proxy->password.empty() ||
                                              secrets.Write(kProxySecretChannel,
                                                            kProxyPasswordField, proxy->password);
  if (!kept) {
    *error = "代理密码无法保存：" + secrets.Problem();
    return std::nullopt;
  }
  // The new setting comes from ProxySettingText, so what reaches the database never contains the
  // password.
  return ProxyChange{ProxySettingText(*proxy), std::string(kProxyCaption) + "：" + proxy->Shown() +
                                                   std::string(kAfterRestartText)};
}

}  // namespace qinghe
