#pragma once

// The proxy's password, kept with the alert channels' secrets (keychain or the owner-only file
// beside sj.db) rather than in the proxy setting, so no settings table, log or command line
// ever holds it.

#include <string>
#include <string_view>

#include "web/proxy_address.h"

namespace qinghe {

class SecretStore;

inline constexpr std::string_view kProxySecretChannel = "proxy";
inline constexpr std::string_view kProxyPasswordField = "password";

// Fills in `proxy`'s password from `secrets` when the address names a user without one. Empty
// when the proxy is ready to use (a password kept, written in the address, or none wanted);
// otherwise why the kept password cannot be read, naming where it is kept.
std::string FillProxyPassword(ProxyAddress& proxy, SecretStore& secrets);

}  // namespace qinghe
