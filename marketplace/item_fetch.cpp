/*
 * Fetches one item's raw XML answer with a single request. item_route picks the gateway or one of
 * two proxies from the last two characters of the credential's key. The gateway gets a signed GET
 * address built through top_request_url, and a proxy gets a POST whose body carries a digest
 * instead of the secret. fetch_item_answer copies the cancel, deadline and out-pointers into the
 * transport's options and gives an empty body whenever a route has no host or no address can be
 * built.
 */
#include "marketplace/item_fetch.h"

#include "marketplace/top_request.h"
#include "net/web_request.h"
#include "text/md5.h"

namespace quorvane {

ItemRoute item_route(std::string_view app_key) {
    // Only the last two characters count: "ab1299" gives "99" and the first proxy, while "9" is
    // compared whole and goes to the gateway. A two-character key such as "88" is also compared
    // whole.
    const std::string_view tail = app_key.size() > 2 ? app_key.substr(app_key.size() - 2) : app_key;
    if (tail == "99") {
        return ItemRoute::proxy_1;
    }
    if (tail == "88") {
        return ItemRoute::proxy_2;
    }
    return ItemRoute::gateway;
}

std::string proxy_request_body(std::string_view item_id, std::string_view app_secret) {
    // Only the digest of item id followed by secret leaves the process; the secret itself is never
    // put in the body.
    const std::string digest = md5_text(std::string(item_id) + std::string(app_secret));
    return "_id=" + std::string(item_id) + "&m=" + digest;
}

std::string item_request_url(std::string_view item_id, const ApiCredential& credential,
                             const MarketplaceEndpoints& endpoints, const LocalTime& now) {
    TopCall call;
    call.app_key = credential.app_key;
    call.app_secret = credential.app_secret;
    call.format = "xml";
    call.sign_method = "md5";
    call.method = "taobao.item.get";
    // Only the call's own parameters go here; top_request_url adds the common ones, sorts
    // everything by name and signs.
    call.parameters = {{"fields", std::string(item_field_list)}, {"num_iid", std::string(item_id)}};
    return top_request_url(call, endpoints.gateway_host, now);
}

std::string fetch_item_answer(std::string_view item_id, const ApiCredential& credential,
                              const MarketplaceEndpoints& endpoints, const FetchOptions& options) {
    WebRequestOptions request;
    request.cancel = options.cancel;
    request.deadline = options.deadline;
    request.timed_out = options.timed_out;
    request.certificate_failure = options.certificate_failure;
    std::string address;
    const ItemRoute route = item_route(credential.app_key);
    if (route == ItemRoute::gateway) {
        // A blank gateway host fails before any signing or clock read.
        if (endpoints.gateway_host.empty()) {
            return {};
        }
        // The timestamp comes from the options' clock, which is the system clock unless a caller
        // supplies another.
        address = item_request_url(item_id, credential, endpoints, options.clock->now());
    } else {
        const std::string& host =
            route == ItemRoute::proxy_1 ? endpoints.proxy_host_1 : endpoints.proxy_host_2;
        if (host.empty()) {
            return {};
        }
        address = endpoint_base(host) + (route == ItemRoute::proxy_1
                                             ? "/item_get"
                                             : "/office/outUserDelegate/outService4getItem.run");
        request.method = "POST";
        request.post_data = proxy_request_body(item_id, credential.app_secret);
    }
    // top_request_url gives "" when the key or secret is empty, so such a credential fails here
    // without any request.
    if (address.empty()) {
        return {};
    }
    return web_request(address, request);
}

}  // namespace quorvane
