/*
 * Decides which fault a listing-page request meets, and supplies the pages and redirect address
 * those faults answer with. page_fault checks the fixed page lists first, then places one draw
 * among the fraction shares. listing_page_number supplies its page number from the query.
 * login_address percent-encodes the requested address into the redirect, and the three page
 * builders return fixed markup converted to GBK.
 */
#include "sandbox/page_faults.h"

#include <cstdlib>
#include <utility>

#include "text/gbk_conversion.h"

namespace quorvane::sandbox {
namespace {

// Every byte but letters, digits and "-._~" as %XX.
std::string query_value(const std::string& text) {
    // Each other byte becomes '%' and two uppercase hex digits of its value: a space (0x20) gives
    // "%20" and "/" gives "%2F". Each byte of a multibyte character is encoded separately.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace

PageFault page_fault(const PageFaults& faults, int number, double draw) {
    // The fixed lists win over the draw, and verification wins over login when a page is on both
    // lists.
    if (faults.verification_pages.contains(number)) {
        return PageFault::verification;
    }
    if (faults.login_pages.contains(number)) {
        return PageFault::login;
    }
    const std::pair<double, PageFault> shares[] = {{faults.reset, PageFault::reset},
                                                   {faults.cut_short, PageFault::cut_short},
                                                   {faults.unavailable, PageFault::unavailable},
                                                   {faults.slow, PageFault::slow}};
    // Running total of the shares. With reset 0.1 and cut_short 0.2, a draw of 0.05 resets, 0.25
    // is cut short, and 0.35 goes on to the later shares. Draws at or above the total meet none.
    double below = 0;
    for (const auto& [share, fault] : shares) {
        below += share;
        if (draw < below) {
            return fault;
        }
    }
    return PageFault::none;
}

int listing_page_number(const std::map<std::string, std::string>& parameters) {
    const auto it = parameters.find("pageNum");
    // A missing or empty pageNum means page 0. atoi reads only a leading number, so "abc" is also
    // 0 and "2x" is 2.
    return it == parameters.end() || it->second.empty() ? 0 : std::atoi(it->second.c_str());
}

std::string login_address(const std::string& main_base, const std::string& original) {
    return main_base + login_path + "?redirectURL=" + query_value(original);
}

std::string verification_page() {
    return utf8_to_gbk(
        "<html><head><meta charset=\"gbk\"><title>验证码拦截</title></head><body>"
        "<div id=\"nocaptcha\"><span class=\"nc-lang-cnt\">亲，请拖动下方滑块完成验证</span>"
        "</div><script>var punish = \"x5sec\";</script></body></html>");
}

std::string login_page() {
    return utf8_to_gbk(
        "<html><head><meta charset=\"gbk\"><title>淘宝网 - 登录</title></head><body>"
        "<form id=\"login-form\" action=\"/member/login.jhtml\"><input name=\"TPL_username\">"
        "<input type=\"password\" name=\"TPL_password\"></form><p>密码登录</p></body></html>");
}

std::string unavailable_page() {
    return utf8_to_gbk(
        "<html><head><title>503 Service Unavailable</title></head>"
        "<body>服务暂时不可用</body></html>");
}

}  // namespace quorvane::sandbox
