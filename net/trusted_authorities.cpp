/*
 * Records one private certificate authority for https transfers, process-wide, and reports it
 * together with whether libcurl knows a system directory of authorities. The system store's
 * locations are asked of a short-lived libcurl easy handle once, on first use, and kept for the
 * process. The private PEM is swapped under a mutex as a shared pointer, so trust_anchors hands
 * out a snapshot that stays valid after a later change.
 */
#include "net/trusted_authorities.h"

#include <curl/curl.h>

#include <mutex>

#include "text/file_bytes.h"

namespace quorvane {
namespace {

// Where libcurl finds the system's store by default.
struct SystemStore {
    std::string directory;
    std::string bundle_file;
};

const SystemStore& system_store() {
    // A function-local static is built once, even with threads racing; if curl_easy_init fails,
    // both locations stay empty.
    static const SystemStore store = [] {
        SystemStore found;
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                                   curl_easy_cleanup);
        char* path = nullptr;
        if (handle && curl_easy_getinfo(handle.get(), CURLINFO_CAPATH, &path) == CURLE_OK &&
            path != nullptr) {
            found.directory = path;
        }
        // Reset so that a value from the directory query is never taken as the bundle file.
        path = nullptr;
        if (handle && curl_easy_getinfo(handle.get(), CURLINFO_CAINFO, &path) == CURLE_OK &&
            path != nullptr) {
            found.bundle_file = path;
        }
        return found;
    }();
    return store;
}

std::mutex anchors_mutex;
std::shared_ptr<const std::string> private_pem;

void set_private_pem(std::shared_ptr<const std::string> value) {
    std::lock_guard lock(anchors_mutex);
    private_pem = std::move(value);
}

}  // namespace

bool trust_private_authority(const std::filesystem::path& pem_file) {
    // Cleared before any check, so every false return leaves the system's store alone trusted.
    set_private_pem(nullptr);
    if (pem_file.empty()) {
        return true;
    }
    const std::optional<std::string> own = read_file_bytes(pem_file);
    // Only the marker is looked for; the certificates themselves are not parsed here.
    if (!own || own->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        return false;
    }
    // A blob replaces libcurl's bundle file: without the system's
    // directory the bundle goes into the blob first, so the private
    // authority is added, never substituted.
    std::string pem;
    const SystemStore& system = system_store();
    if (system.directory.empty() && !system.bundle_file.empty()) {
        // An unreadable bundle file adds only the newline before the private certificates.
        pem = read_file_bytes(system.bundle_file).value_or(std::string()) + "\n";
    }
    pem += *own;
    set_private_pem(std::make_shared<const std::string>(std::move(pem)));
    return true;
}

TrustAnchors trust_anchors() {
    TrustAnchors anchors;
    // No lock is needed here: the store never changes after it is first built.
    anchors.system_directory = !system_store().directory.empty();
    std::lock_guard lock(anchors_mutex);
    anchors.private_pem = private_pem;
    return anchors;
}

}  // namespace quorvane
