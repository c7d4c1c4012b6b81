#include "marketplace/marketplace_endpoints.h"

#include "net/trusted_authorities.h"
#include "settings/profile_file.h"
#include "text/gbk_search.h"

namespace quorvane {

MarketplaceEndpoints load_endpoints(const IniDocument& options,
                                    const std::filesystem::path& options_folder) {
    MarketplaceEndpoints endpoints;
    auto read = [&](const char* key, std::string& field) {
        // The field's current value, its built-in default, is the fallback, so a missing key
        // leaves the default in place.
        field = options.value_or("ENDPOINTS", key, field);
    };
    read("item_page_host", endpoints.item_page_host);
    read("mall_item_page_host", endpoints.mall_item_page_host);
    read("gateway_host", endpoints.gateway_host);
    read("proxy_host_1", endpoints.proxy_host_1);
    read("proxy_host_2", endpoints.proxy_host_2);
    // ca_file has no default; an empty value means only the system store is trusted.
    const std::string ca_file = options.value_or("ENDPOINTS", "ca_file");
    if (!ca_file.empty()) {
        endpoints.ca_file = options_folder / ca_file;  // an absolute one stays
    }
    return endpoints;
}

bool trust_endpoints_authority(const MarketplaceEndpoints& endpoints) {
    return trust_private_authority(endpoints.ca_file);
}

namespace {

bool starts_with_scheme(std::string_view value, std::string_view scheme) {
    return value.size() >= scheme.size() &&
           equals_ignore_case(value.substr(0, scheme.size()), scheme);
}

}  // namespace

std::string endpoint_base(std::string_view value) {
    if (starts_with_scheme(value, "http://") || starts_with_scheme(value, "https://")) {
        return std::string(value);
    }
    return "http://" + std::string(value);
}

std::string endpoint_host(std::string_view value) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (starts_with_scheme(value, scheme)) {
            return std::string(value.substr(scheme.size()));
        }
    }
    return std::string(value);
}

}  // namespace quorvane
