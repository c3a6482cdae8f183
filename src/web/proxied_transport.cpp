#include "web/proxied_transport.h"

#include <utility>

namespace qinghe {

TransportResponse ProxiedTransport::Perform(const TransportRequest& request) {
  TransportRequest proxied = request;
  proxied.proxy = proxy_.Shown();
  proxied.proxy_user = proxy_.user;
  proxied.proxy_password = proxy_.password;
  Transport& transport = inner_ != nullptr ? *inner_ : HttpTransport::ForThisThread();
  TransportResponse response = transport.Perform(proxied);
  // The transport itself words a proxy that could not be reached or refused a tunnel. A 407 to
  // a plain request is the proxy's answer, not the marketplace's: the request never reached it.
  if (response.status != 407) return response;
  response.error = TransportError::kNoResponse;
  response.error_detail = "the proxy refused the request (HTTP 407)";
  response.failure_reason =
      ProxyFailureText(proxy_.Shown(), proxy_.user.empty() ? kProxyWantsCredentialsText
                                                           : kProxyRefusedCredentialsText);
  response.status = 0;
  response.status_line.clear();
  response.header_lines.clear();
  response.body.clear();
  return response;
}

}  // namespace qinghe
