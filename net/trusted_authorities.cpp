#include "net/trusted_authorities.h"

#include <curl/curl.h>

#include <mutex>

#include "text/file_bytes.h"

namespace quorvane {
namespace {

std::mutex bundle_mutex;
std::shared_ptr<const std::string> bundle;

// The CA file libcurl verifies against by default: the system's store.
std::string system_bundle_path() {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    char* path = nullptr;
    if (handle == nullptr || curl_easy_getinfo(handle.get(), CURLINFO_CAINFO, &path) != CURLE_OK ||
        path == nullptr) {
        return {};
    }
    return path;
}

void set_bundle(std::shared_ptr<const std::string> value) {
    std::lock_guard lock(bundle_mutex);
    bundle = std::move(value);
}

}  // namespace

bool trust_private_authority(const std::filesystem::path& pem_file) {
    set_bundle(nullptr);
    if (pem_file.empty()) {
        return true;
    }
    const std::optional<std::string> own = read_file_bytes(pem_file);
    if (!own || own->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        return false;
    }
    // A blob replaces libcurl's CA file, so the system's bundle goes into
    // it first: the private authority is added, never substituted.
    std::string combined;
    const std::string system_path = system_bundle_path();
    if (!system_path.empty()) {
        combined = read_file_bytes(system_path).value_or(std::string());
    }
    combined += "\n" + *own;
    set_bundle(std::make_shared<const std::string>(std::move(combined)));
    return true;
}

std::shared_ptr<const std::string> private_trust_bundle() {
    std::lock_guard lock(bundle_mutex);
    return bundle;
}

}  // namespace quorvane
