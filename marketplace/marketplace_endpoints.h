#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "settings/ini_document.h"

// The hosts of the marketplace and the item-data proxies, each "name" or
// "name:port", or with the scheme it is reached by ("https://name:port");
// a value without a scheme is reached over http. The public services
// answer only https.
namespace quorvane {

struct MarketplaceEndpoints {
    std::string item_page_host = "https://item.taobao.com";
    std::string mall_item_page_host = "https://detail.tmall.com";
    std::string gateway_host = "https://gw.api.taobao.com";
    std::string proxy_host_1;  // empty: that route gives an empty body
    std::string proxy_host_2;
    // A PEM file of a private certificate authority trusted besides the
    // system's store (a test bed's own); empty: the system's store alone.
    std::filesystem::path ca_file;
};

// The [ENDPOINTS] section of options.ini, one key per field named as the
// field; a missing key keeps its default. A relative ca_file is taken from
// the settings file's folder.
MarketplaceEndpoints load_endpoints(const IniDocument& options,
                                    const std::filesystem::path& options_folder);

// Makes the process's https transfers trust the endpoints' ca_file besides
// the system's store (or the system's store alone without one). False when
// a ca_file is named but holds no readable certificate. Each front end
// calls it once it has loaded the endpoints.
bool trust_endpoints_authority(const MarketplaceEndpoints& endpoints);

// An endpoint's value as the start of an address: "scheme://name[:port]".
std::string endpoint_base(std::string_view value);
// An endpoint's value without its scheme: "name[:port]".
std::string endpoint_host(std::string_view value);

}  // namespace quorvane
