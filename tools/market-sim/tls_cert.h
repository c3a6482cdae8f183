#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace qinghe::sim {

struct TlsIdentity {
  std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
  std::string cert_pem;
};

// A fresh self-signed certificate for 127.0.0.1 and localhost (P-256 key, valid for a day
// back and thirty days ahead), made in memory at start. Empty members on failure.
TlsIdentity MakeTestCertificate();

}  // namespace qinghe::sim
