#pragma once

// The address of the proxy the marketplace requests go through:
// scheme://[user[:password]@]host:port, with scheme http or socks5.

#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

struct ProxyAddress {
  std::string scheme;  // "http" or "socks5"
  std::string host;    // as written; an IPv6 address keeps its brackets
  int port = 0;
  std::string user;      // empty: the proxy asks for no credentials
  std::string password;  // only with a user; never shown nor logged

  // scheme://host:port, without the credentials: the form for logs, messages and the
  // transport's proxy field.
  std::string Shown() const;
};

// What a request's failure says when the proxy was what failed: "代理 <shown> <why>", so the
// log line reads "获取数据失败（代理 …）".
std::string ProxyFailureText(std::string_view shown, std::string_view why);
// The log line of a run that asks through a proxy: this and scheme://host:port.
inline constexpr std::string_view kUsingProxyText = "使用代理 ";
inline constexpr std::string_view kProxyWantsCredentialsText = "要求用户名和密码（HTTP 407）";
inline constexpr std::string_view kProxyRefusedCredentialsText =
    "不接受这组用户名和密码（HTTP 407）";
inline constexpr std::string_view kProxyUnusableText = "无法使用：";

// The address in `text`, or nothing with `error` set to a message naming the value (without
// its password) and what is wrong with it.
std::optional<ProxyAddress> ParseProxyAddress(std::string_view text, std::string* error);

}  // namespace qinghe
