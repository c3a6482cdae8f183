#pragma once

// The window's "代理": the address every marketplace request of the run goes through, kept in
// qinghe_settings without its password (which stays in the secret store: the keychain, or the
// owner-only file beside sj.db). Read once at start-up: the embedded browser takes its proxy
// when WebEngine starts, so a change takes effect at the next start.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/proxy_address.h"

namespace qinghe {

class SecretStore;

inline constexpr std::string_view kProxySettingKey = "proxy";
inline constexpr const char* kProxyCaption = "代理";

// The proxy of a run, from the stored setting.
struct RunProxy {
  std::optional<ProxyAddress> proxy;  // none: the run asks without a proxy
  // Not empty when a proxy is set but cannot be used (the stored address is not one, or its
  // password cannot be read): the run then sends nothing rather than ask without the proxy,
  // and every request fails with this reason.
  std::string unusable;
};
RunProxy ProxyOfSetting(const std::optional<std::string>& stored, SecretStore& secrets);

// What the start-up log says of the run's proxy: "使用代理 scheme://host:port"; that the
// embedded browser cannot sign in to a socks5 proxy (`through_browser`: 内置浏览器 is chosen);
// or why a proxy that is set cannot be used.
std::vector<std::string> ProxyStartLines(const RunProxy& run, bool through_browser);
inline constexpr std::string_view kSocksUserInBrowserText =
    "内置浏览器不支持需要用户名和密码的 socks5 代理，它的请求会失败；请改用 http 代理，"
    "或把“网络方式”改为直接连接";
inline constexpr std::string_view kNothingSentText = "；本次不发出市场请求，请在“代理”中改正";

// The setting's text for `proxy`: scheme://[user@]host:port, never the password.
std::string ProxySettingText(const ProxyAddress& proxy);

// A change made in the dialog: `stored` is the setting's new text (empty: no proxy), `log_line`
// what the log says of it.
struct ProxyChange {
  std::string stored;
  std::string log_line;
};
// Checks the dialog's address and password and keeps the password in `secrets` (one written
// in the address counts as typed in the password field; an empty field keeps the password kept
// before). Nothing is kept, and `error` says why, when the address is not a proxy's or the
// password cannot be kept. An empty address removes the proxy and its password.
std::optional<ProxyChange> ChangeProxySetting(std::string_view address, std::string_view password,
                                              SecretStore& secrets, std::string* error);

}  // namespace qinghe
