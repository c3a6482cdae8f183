/*
 * Builds a self-signed test certificate entirely in memory. It makes a P-256 key and fills in the
 * X509 version, serial, validity window, public key and subject. The subject is copied as the
 * issuer, and subjectAltName and basic-constraints extensions are added through a helper. It then
 * signs with SHA-256 and renders the certificate as PEM text into cert_pem.
 */
#include "tls_cert.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace qinghe::sim {
namespace {

// Parses an extension from its config-string form, with the certificate as both issuer and
// subject, and appends it last; X509_add_ext stores a copy, so the local one is freed either way.
bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

}  // namespace

TlsIdentity MakeTestCertificate() {
  TlsIdentity id;
  id.key.reset(EVP_EC_gen("P-256"));
  id.cert.reset(X509_new());
  if (!id.key || !id.cert) return {};
  X509* cert = id.cert.get();
  // Version value 2 means X.509 v3, which extensions need.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from one day back (-86400 s) to thirty days ahead, measured from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -86400L);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 86400L);
  X509_set_pubkey(cert, id.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("qinghe-market-sim"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject is what makes the certificate self-signed.
  X509_set_issuer_name(cert, name);
  if (!AddExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
      !AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE") ||
      X509_sign(cert, id.key.get(), EVP_sha256()) == 0) {
    // Returning an empty identity lets the unique_ptrs free the key and certificate built so far.
    return {};
  }
  BIO* bio = BIO_new(BIO_s_mem());
  // If PEM output fails, cert_pem stays empty while key and cert are still returned.
  if (bio && PEM_write_bio_X509(bio, cert) == 1) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    id.cert_pem.assign(data, static_cast<size_t>(size));
  }
  BIO_free(bio);
  return id;
}

}  // namespace qinghe::sim
