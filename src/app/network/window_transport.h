#pragma once

// What the window's marketplace requests go through, chosen by "网络方式": the hidden page of
// the embedded browser on the login window's profile (内置浏览器, the default), so every request
// carries the browser's own TLS handshake, cookies and headers; or the direct transport
// (直接连接, libcurl). The choice may change while a run is out: each request takes the choice
// of its moment.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/browser_transport.h"
#include "web/http_transport.h"
#include "web/proxied_transport.h"

class QWebEngineProfile;

namespace qinghe {

enum class NetworkMode { kBrowser, kDirect };

// The setting that keeps the choice: "browser" or "direct"; anything else reads as the browser.
inline constexpr std::string_view kNetworkModeSettingKey = "network_mode";
// The captions of the choice, in its order.
inline constexpr const char* kBrowserModeCaption = "内置浏览器";
inline constexpr const char* kDirectModeCaption = "直接连接";

NetworkMode NetworkModeOf(const std::optional<std::string>& stored);
std::string_view NetworkModeText(NetworkMode mode);
const char* NetworkModeCaption(NetworkMode mode);

class WindowTransport final : public Transport {
 public:
  // `profile` gives the login window's profile; it is asked on the GUI thread at the first
  // request through the browser, and the profile outlives this transport. With `proxy`, the
  // direct transport asks through it; the browser was started with it (UseProxyServer) and
  // `options` carry its credentials.
  WindowTransport(std::function<QWebEngineProfile*()> profile, BrowserTransportOptions options,
                  std::optional<ProxyAddress> proxy = std::nullopt);
  // On the GUI thread, after every run has ended: closes the hidden page.
  ~WindowTransport() override;

  // Before the first request: a proxy is set but cannot be used, so nothing is sent; every
  // request fails with `reason` rather than go out without the proxy.
  void RefuseEveryRequest(std::string reason) { refusal_ = std::move(reason); }

  // GUI thread. The browser's hidden page is made at the first request that needs it.
  void SetMode(NetworkMode mode);
  NetworkMode Mode() const { return mode_.load(); }

  // A worker's thread (the browser refuses to wait on the GUI thread).
  TransportResponse Perform(const TransportRequest& request) override;

  // The browser's transport once a request has started it (for tests).
  BrowserTransport* Browser() const { return browser_ready_.load(); }

 private:
  // GUI thread: the browser's transport, made once.
  BrowserTransport* StartBrowser();

  std::function<QWebEngineProfile*()> profile_;
  BrowserTransportOptions options_;
  std::optional<ProxiedTransport> direct_proxied_;
  std::string refusal_;
  std::atomic<NetworkMode> mode_{NetworkMode::kDirect};
  // Made on the GUI thread at the first request through the browser and kept until the end,
  // so a request still out when the user switches back finishes on it.
  std::unique_ptr<BrowserTransport> browser_;
  std::atomic<BrowserTransport*> browser_ready_{nullptr};
};

}  // namespace qinghe
