#pragma once

// A transport that sends every request through one proxy: it fills in the proxy fields of
// each request and, when the proxy refused it, reports the request as failed with
// "代理 <scheme://host:port> …" and the reason, so the log line reads
// "获取数据失败（代理 …）". The proxy's password is sent to the proxy alone and never appears
// in a reason.

#include "web/http_transport.h"
#include "web/proxy_address.h"

namespace qinghe {

class ProxiedTransport final : public Transport {
 public:
  // `inner` is not owned; none: the calling thread's direct transport, so several worker
  // threads may use this one at once.
  explicit ProxiedTransport(ProxyAddress proxy, Transport* inner = nullptr)
      : proxy_(std::move(proxy)), inner_(inner) {}

  TransportResponse Perform(const TransportRequest& request) override;

 private:
  ProxyAddress proxy_;
  Transport* inner_;
};

}  // namespace qinghe
