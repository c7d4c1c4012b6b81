#pragma once

#include <filesystem>
#include <memory>
#include <string>

// The certificate authorities https transfers trust: the system's store
// always, and besides it the authorities of one private PEM file when one
// is set (a test bed's own authority). Process-wide; set it before
// transfers start.
namespace quorvane {

// Trusts the certificates in `pem_file` besides the system's store; an
// empty path trusts the system's store alone. False when the file cannot
// be read or holds no certificate: the system's store alone is then
// trusted.
bool trust_private_authority(const std::filesystem::path& pem_file);

// What a transfer hands to libcurl.
struct TrustAnchors {
    // The system's store is read as libcurl's hashed directory of
    // authorities, from which a verification loads only the authorities
    // it needs, instead of parsing the whole bundle file on every new
    // connection. False when libcurl knows no such directory: its bundle
    // file is then used.
    bool system_directory = false;
    // The private certificates (after the system's bundle when there is no
    // directory), or null while no private authority is set.
    std::shared_ptr<const std::string> private_pem;
};
TrustAnchors trust_anchors();

}  // namespace quorvane
