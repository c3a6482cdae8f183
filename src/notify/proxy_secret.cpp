#include "notify/proxy_secret.h"

#include <optional>

#include "notify/secret_store.h"

namespace qinghe {

std::string FillProxyPassword(ProxyAddress& proxy, SecretStore& secrets) {
  if (proxy.user.empty() || !proxy.password.empty()) return {};
  if (std::optional<std::string> password =
          secrets.Read(kProxySecretChannel, kProxyPasswordField)) {
    proxy.password = std::move(*password);
    return {};
  }
  return secrets.Problem();  // empty: no password kept, the user alone is sent
}

}  // namespace qinghe
