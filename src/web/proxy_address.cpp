#include "web/proxy_address.h"

#include <curl/curl.h>

#include <memory>

namespace qinghe {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// One part of a parsed URL, decoded; empty when the URL has none.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  // A missing part and a failed lookup both give an empty string, so callers test for emptiness.
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) return {};
  // The owner frees libcurl's copy after the return statement has built the std::string from it.
  const std::unique_ptr<char, TextDeleter> held(raw);
  return raw;
}

// The value as a message may show it: a password written in it is replaced by stars.
std::string Masked(std::string_view text) {
  const std::size_t scheme_end = text.find("://");
  const std::size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(text);
  const std::size_t colon = text.find(':', start);
  if (colon == std::string_view::npos || colon > at) return std::string(text);
  return std::string(text.substr(0, colon + 1)) + "***" + std::string(text.substr(at));
}

}  // namespace

std::string ProxyFailureText(std::string_view shown, std::string_view why) {
  return "代理 " + std::string(shown) + " " + std::string(why);
}

std::string ProxyAddress::Shown() const {
  return scheme + "://" + host + ":" + std::to_string(port);
}

std::optional<ProxyAddress> ParseProxyAddress(std::string_view text, std::string* error) {
  const auto fail = [&](std::string_view why) -> std::optional<ProxyAddress> {
    if (error != nullptr) *error = "代理地址 \"" + Masked(text) + "\" 不可用：" + std::string(why);
    return std::nullopt;
  };
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return fail("内存不足");
  const std::string copy(text);
  if (copy.find_first_of(" \t\r\n") != std::string::npos ||
      curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return fail("不是网址，应写成 http://主机:端口 或 socks5://主机:端口");
  }
  ProxyAddress address;
  address.scheme = Part(url.get(), CURLUPART_SCHEME);
  if (address.scheme != "http" && address.scheme != "socks5") {
    return fail("只支持 http:// 和 socks5:// 代理");
  }
  address.host = Part(url.get(), CURLUPART_HOST);
  if (address.host.empty()) return fail("缺少主机");
  const std::string port = Part(url.get(), CURLUPART_PORT);
  if (port.empty()) return fail("缺少端口");
  address.port = std::stoi(port);  // the URL parser accepts digits up to 65535 only
  const std::string path = Part(url.get(), CURLUPART_PATH);
  if ((!path.empty() && path != "/") || !Part(url.get(), CURLUPART_QUERY).empty() ||
      !Part(url.get(), CURLUPART_FRAGMENT).empty()) {
    return fail("代理地址不带路径");
  }
  address.user = Part(url.get(), CURLUPART_USER, CURLU_URLDECODE);
  address.password = Part(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  if (address.user.empty() && !address.password.empty()) return fail("有密码却没有用户名");
  return address;
}

}  // namespace qinghe
