/*
 * Builds the signed GET address of one REST call. The call's parameters are copied, the common
 * ones are added, and the list is sorted by name; entries with an empty name or value are then
 * dropped. The signature is the upper-case MD5 of the secret, each name and value joined in sorted
 * order, and the secret again. The query uses the same order and unencoded values, so the text
 * that is signed and the text that is sent match.
 */
#include "marketplace/top_request.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "marketplace/marketplace_endpoints.h"
#include "text/md5.h"

namespace quorvane {

void sort_parameters(TopRequest& parameters) {
    // After pass i, position i holds the smallest remaining name, because any later entry with a
    // smaller name is swapped into it.
    for (size_t i = 0; i < parameters.size(); ++i) {
        for (size_t j = i + 1; j < parameters.size(); ++j) {
            // std::string compares bytes as unsigned char, shorter prefix first.
            if (parameters[i].name > parameters[j].name) {
                std::swap(parameters[i], parameters[j]);
            }
        }
    }
}

std::string top_timestamp(const LocalTime& time) {
    // The text is 19 characters for a four-digit year, well within the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return text;
}

std::string top_request_url(const TopCall& call, std::string_view gateway_host,
                            const LocalTime& now) {
    // Without a key or secret no signature can be made; callers treat "" as a failure.
    if (call.app_key.empty() || call.app_secret.empty()) {
        return {};
    }
    // The parameters are copied so the caller's TopCall is left unchanged.
    TopRequest parameters = call.parameters;
    parameters.push_back({"app_key", call.app_key});
    parameters.push_back({"format", call.format.empty() ? "xml" : call.format});
    parameters.push_back({"sign_method", call.sign_method.empty() ? "md5" : call.sign_method});
    parameters.push_back({"v", "2.0"});
    parameters.push_back({"method", call.method});
    // This is pushed even when empty; the pruning loop below removes it, leaving "session" out.
    parameters.push_back({"session", call.authorisation});
    parameters.push_back({"timestamp", top_timestamp(now)});
    // Sorting must happen before signing, because the signature and the query both follow this
    // order.
    sort_parameters(parameters);
    // The loop walks backwards so that erasing an entry never shifts one that has not been checked
    // yet.
    for (size_t i = parameters.size(); i > 0; --i) {
        if (parameters[i - 1].name.empty() || parameters[i - 1].value.empty()) {
            parameters.erase(parameters.begin() + static_cast<std::ptrdiff_t>(i - 1));
        }
    }

    // With secret "S" and parameters a=1 and b=2, the signed text is "Sa1b2S".
    std::string signed_text = call.app_secret;
    std::string query;
    for (const TopParameter& p : parameters) {
        signed_text += p.name + p.value;
        query += (query.empty() ? "" : "&") + p.name + "=" + p.value;
    }
    signed_text += call.app_secret;
    // md5_text gives lower-case hex; it is upper-cased below.
    std::string signature = md5_text(signed_text);
    for (char& c : signature) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Values are not percent-encoded, so the address carries exactly the bytes that were signed.
    return endpoint_base(gateway_host) + "/router/rest?" + query + "&sign=" + signature;
}

}  // namespace quorvane
