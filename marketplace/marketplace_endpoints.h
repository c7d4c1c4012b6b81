#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The hosts of the marketplace and the item-data proxies, each "name" or
// "name:port", or with the scheme it is reached by ("https://name:port");
// a value without a scheme is reached over http.
namespace quorvane {

struct MarketplaceEndpoints {
    std::string item_page_host = "item.taobao.com";
    std::string mall_item_page_host = "detail.tmall.com";
    std::string gateway_host = "gw.api.taobao.com";
    std::string proxy_host_1;  // empty: that route gives an empty body
    std::string proxy_host_2;
};

// The [ENDPOINTS] section of options.ini, one key per field named as the
// field; a missing key keeps its default.
MarketplaceEndpoints load_endpoints(const std::filesystem::path& options_file);

// An endpoint's value as the start of an address: "scheme://name[:port]".
std::string endpoint_base(std::string_view value);
// An endpoint's value without its scheme: "name[:port]".
std::string endpoint_host(std::string_view value);

}  // namespace quorvane
