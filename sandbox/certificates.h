#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>

// A certificate authority of its own and the host certificates it signs,
// made in memory (EC P-256 keys, SHA-256 signatures) for serving over TLS.
namespace quorvane::sandbox {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificatePointer = std::unique_ptr<X509, CertificateFree>;

struct HostCertificate {
    KeyPointer key;
    CertificatePointer certificate;
};

class CertificateAuthority {
public:
    // A new authority named `name`; nullopt when OpenSSL fails.
    static std::optional<CertificateAuthority> make(const std::string& name);

    // A certificate for the hosts in `alt_names` ("IP:127.0.0.1,DNS:localhost"),
    // signed by this authority; nullopt when OpenSSL fails.
    std::optional<HostCertificate> issue(const std::string& alt_names) const;

    // The authority's certificate as PEM, for a client's trust store.
    std::string certificate_pem() const;

private:
    CertificateAuthority() = default;
    HostCertificate own_;
};

}  // namespace quorvane::sandbox
