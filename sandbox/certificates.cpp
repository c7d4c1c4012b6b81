/*
 * Builds an in-memory certificate authority and the host certificates it signs, using OpenSSL.
 * make generates a P-256 key and fills a fresh certificate through new_certificate. It then names
 * that certificate as its own issuer, adds CA extensions and self-signs. issue repeats the first
 * steps for a new host key, but takes the issuer name and the signing key from the authority's
 * own_ pair. Every failing step returns nullopt or nullptr, and the smart pointers free whatever
 * was built. certificate_pem serialises only the authority certificate.
 */
#include "sandbox/certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace quorvane::sandbox {
namespace {

// Seconds in a day, so that days * one_day is the notAfter offset in seconds; 3650 days gives
// 315,360,000, which fits even a 32-bit long.
constexpr long one_day = 24L * 60 * 60;

// Each call makes a fresh key on curve P-256; on failure it returns a null pointer, which every
// caller checks before use.
KeyPointer new_key() { return KeyPointer(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")); }

// A random positive serial number, so that no two certificates share one.
bool set_random_serial(X509* certificate) {
    // Sixteen random bytes make a 128-bit serial.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return false;
    }
    // Clearing the first byte's top bit keeps the big-endian value below 2^127, so its DER
    // encoding needs no leading zero byte and stays at 16 octets.
    bytes[0] &= 0x7F;
    // BN_bin2bn reads the bytes big-endian; the unique_ptr frees the BIGNUM on both return paths.
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_bin2bn(bytes, sizeof bytes, nullptr),
                                                       BN_free);
    // The value is written into the certificate's own serial field in place; a null from either
    // call reports failure.
    return number != nullptr &&
           BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) != nullptr;
}

// Turns config-style text such as "critical,CA:TRUE" into extension nid and appends it. The
// context links issuer and subject: "hash" reads the subject's public key, and "keyid:always"
// reads the issuer's subject key identifier. So the public key must already be set, and an
// authority must carry its identifier before it issues.
bool add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) {
        return false;
    }
    // Position -1 appends at the end; X509_add_ext keeps its own copy, so the local extension is
    // freed whether or not adding succeeded.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate of `key` named `common_name`, valid from an hour ago for
// `days`; its issuer's name and the extensions are the caller's to add.
CertificatePointer new_certificate(EVP_PKEY* key, const std::string& common_name, long days) {
    CertificatePointer certificate(X509_new());
    // The chain stops at the first failing call, and the unique_ptr frees the half-built
    // certificate. Backdating notBefore by 3600 seconds lets a client whose clock runs up to an
    // hour behind still accept it.
    if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1 ||
        !set_random_serial(certificate.get()) ||
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), days * one_day) == nullptr ||
        X509_set_pubkey(certificate.get(), key) != 1) {
        return nullptr;
    }
    X509_NAME* name = X509_get_subject_name(certificate.get());
    // A fixed organisation entry, then the given common name; length -1 means the text is read up
    // to its terminating zero, and location -1 appends each entry.
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Quorvane sandbox"), -1,
                                   -1, 0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                                   -1, 0) != 1) {
        return nullptr;
    }
    return certificate;
}

}  // namespace

std::optional<CertificateAuthority> CertificateAuthority::make(const std::string& name) {
    CertificateAuthority authority;
    authority.own_.key = new_key();
    if (!authority.own_.key) {
        return std::nullopt;
    }
    // The authority is valid for 3650 days, while host certificates get 825.
    authority.own_.certificate = new_certificate(authority.own_.key.get(), name, 3650);
    X509* certificate = authority.own_.certificate.get();
    // Self-signed: the issuer name is copied from the certificate's own subject, and the
    // certificate is its own issuer in every extension context. Its subject key identifier is what
    // issue's authority key identifier later copies.
    if (certificate == nullptr ||
        X509_set_issuer_name(certificate, X509_get_subject_name(certificate)) != 1 ||
        !add_extension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE") ||
        !add_extension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !add_extension(certificate, certificate, NID_subject_key_identifier, "hash") ||
        X509_sign(certificate, authority.own_.key.get(), EVP_sha256()) == 0) {
        return std::nullopt;
    }
    return authority;
}

std::optional<HostCertificate> CertificateAuthority::issue(const std::string& alt_names) const {
    HostCertificate host;
    host.key = new_key();
    if (!host.key) {
        return std::nullopt;
    }
    // Each host gets its own key, separate from the authority's, so the authority's private key
    // never leaves own_.
    host.certificate = new_certificate(host.key.get(), "Quorvane sandbox host", 825);
    X509* certificate = host.certificate.get();
    X509* issuer = own_.certificate.get();
    if (certificate == nullptr ||
        X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) != 1 ||
        !add_extension(certificate, issuer, NID_basic_constraints, "critical,CA:FALSE") ||
        !add_extension(certificate, issuer, NID_key_usage, "critical,digitalSignature") ||
        !add_extension(certificate, issuer, NID_ext_key_usage, "serverAuth") ||
        !add_extension(certificate, issuer, NID_subject_alt_name, alt_names.c_str()) ||
        !add_extension(certificate, issuer, NID_authority_key_identifier, "keyid:always") ||
        X509_sign(certificate, own_.key.get(), EVP_sha256()) == 0) {
        return std::nullopt;
    }
    return host;
}

std::string CertificateAuthority::certificate_pem() const {
    // A memory BIO collects the PEM text; on failure the result is an empty string.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), own_.certificate.get()) != 1) {
        return {};
    }
    char* data = nullptr;
    // BIO_get_mem_data points data into the BIO's own buffer, so the bytes are copied into the
    // string before the BIO is freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

}  // namespace quorvane::sandbox
