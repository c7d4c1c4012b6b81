/*
 * Starts a Sandbox with injected PageFaults and fetches its pages over HTTP without following
 * redirects, classifying each reply as a page, a reset, a short body or a 503. The tests check
 * that each fault kind strikes every listing request of a shop while item pages, the item answer
 * and pictures stay unaffected. They also check that random fault draws repeat with the seed,
 * roughly match their shares, and vary between attempts, and that pages chosen for verification or
 * login give those answers on every attempt.
 */
#include "sandbox/page_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "marketplace/item_fetch.h"
#include "net/http_transfer.h"
#include "net/web_request.h"
#include "sandbox/pages.h"
#include "sandbox/sandbox.h"
#include "support/gbk_literal.h"
#include "xml/xml_document.h"

namespace quorvane::sandbox {
namespace {

using quorvane::testing::operator""_gbk;
using namespace std::chrono_literals;

// The verification, login and 503 bodies are compared byte for byte, so these literals must stay
// in GBK as built by _gbk.
const std::string verification_text =
    "<html><head><meta charset=\"gbk\"><title>验证码拦截</title></head><body><div "
    "id=\"nocaptcha\"><span class=\"nc-lang-cnt\">亲，请拖动下方滑块完成验证</span></div>"
    "<script>var punish = \"x5sec\";</script></body></html>"_gbk;
const std::string login_text =
    "<html><head><meta charset=\"gbk\"><title>淘宝网 - 登录</title></head><body><form "
    "id=\"login-form\" action=\"/member/login.jhtml\"><input name=\"TPL_username\"><input "
    "type=\"password\" name=\"TPL_password\"></form><p>密码登录</p></body></html>"_gbk;
const std::string unavailable_text =
    "<html><head><title>503 Service Unavailable</title></head><body>服务暂时不可用</body></html>"_gbk;

// One exchange as it went, redirects not followed.
HttpResult fetch(const std::string& address) {
    WebRequestOptions options;
    options.deadline = 5s;
    // value() takes the transfer that web_transfer builds for the address. Turning redirects off
    // makes a 302 visible to the test.
    HttpTransfer transfer = web_transfer(address, options).value();
    transfer.follow_redirects = false;
    return perform_transfer(transfer);
}

// Marks found in a listing page's frame. The verification and login bodies contain none of them,
// which the tests check as well.
bool has_listing_frame(const std::string& page) {
    for (const std::string& mark : {"排序"_gbk, "到第"_gbk, "共搜索到"_gbk,
                                    std::string("page-info"), std::string("ui-page-s-len")}) {
        if (page.find(mark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<Sandbox> start_sandbox(const PageFaults& faults, uint32_t seed = 7) {
    SandboxConfig config;
    config.seed = seed;
    config.size = CatalogueSize{2, 10, 4};
    config.faults.pages = faults;
    auto sandbox = std::make_unique<Sandbox>(config);
    // Returns null when the sandbox fails to start, so callers ASSERT before using it.
    return sandbox->start() ? std::move(sandbox) : nullptr;
}

// The addresses of one shop's listing pages: its first search page, a
// category's first address, a numbered page.
std::vector<std::string> listing_addresses(const Sandbox& sandbox) {
    const std::string host = sandbox.shop_host(0);
    return {"http://" + host + "/search.htm?search=y",
            category_address(sandbox.catalogue().shops[0].categories[0], host),
            "http://" + host + "/search.htm?&search=y&orderType=_hotsell&pageNum=2"};
}

// What a listing request met: '.' its page, 'r' no body at all, 'c' a body
// cut short of its declared length, 'u' 503.
char fault_met(const HttpResult& result) {
    if (result.complete) {
        return result.status == 503 ? 'u' : '.';
    }
    // An incomplete result that still has a Content-Length header had its body cut short; without
    // one, the connection ended before headers arrived.
    return result.headers.find("Content-Length:") != std::string::npos ? 'c' : 'r';
}

std::string faults_met(const Sandbox& sandbox, int requests) {
    std::string met;
    for (int i = 0; i < requests; ++i) {
        // pageNum cycles 0, 1, 2, so every third request asks for the same address again.
        met += fault_met(fetch("http://" + sandbox.shop_host(0) +
                               "/search.htm?pageNum=" + std::to_string(i % 3)));
    }
    return met;
}

struct KindCase {
    const char* name;
    PageFaults faults;
    char met;
    std::chrono::milliseconds at_least;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class PageFaultKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(PageFaultKinds, EveryListingRequestMeetsItAndNothingElseDoes) {
    const KindCase& c = GetParam();
    const auto sandbox = start_sandbox(c.faults);
    ASSERT_TRUE(sandbox);
    for (const std::string& address : listing_addresses(*sandbox)) {
        const auto before = std::chrono::steady_clock::now();
        const HttpResult result = fetch(address);
        // The slow fault must delay each listing reply by at least its 50 ms and still deliver the
        // page.
        EXPECT_GE(std::chrono::steady_clock::now() - before, c.at_least) << address;
        EXPECT_EQ(fault_met(result), c.met) << address;
        if (c.met == '.') {
            EXPECT_EQ(result.status, 200) << address;
            EXPECT_TRUE(has_listing_frame(result.body)) << address;
        } else if (c.met == 'u') {
            EXPECT_EQ(result.body, unavailable_text);
        }
    }

    // Requests that are not for listings must stay untouched even while every listing request
    // fails: the item page, the item answer and its picture.
    const Item& item = sandbox->catalogue().items[0];
    const std::string main = "http://" + sandbox->main_host();
    const HttpResult page = fetch(main + "/item.htm?id=" + item.num_iid);
    EXPECT_EQ(fault_met(page), '.');
    EXPECT_EQ(page.status, 200);
    XmlDocument answer;
    answer.load(
        fetch_item_answer(item.num_iid, {"31000099", "proxy-one-secret"}, sandbox->endpoints()));
    EXPECT_EQ(answer.get_text("item_get_response/item/num_iid"), item.num_iid);
    const HttpResult picture = fetch(main + item.main_pictures[0].path);
    EXPECT_EQ(fault_met(picture), '.');
    EXPECT_EQ(picture.status, 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageFaultKinds,
                         ::testing::Values(KindCase{"reset", {.reset = 1.0}, 'r', 0ms},
                                           KindCase{"cut_short", {.cut_short = 1.0}, 'c', 0ms},
                                           KindCase{"unavailable", {.unavailable = 1.0}, 'u', 0ms},
                                           KindCase{
                                               "slow", {.slow = 1.0, .slow_ms = 50}, '.', 50ms},
                                           KindCase{"none", {}, '.', 0ms}),
                         [](const auto& info) { return info.param.name; });

TEST(PageFaultDraws, FollowTheSeedAndTheirShareAndARetryDrawsAnew) {
    const PageFaults faults{.reset = 0.1, .cut_short = 0.1, .unavailable = 0.1};
    const auto first = start_sandbox(faults);
    const auto second = start_sandbox(faults);
    const auto other_seed = start_sandbox(faults, 8);
    ASSERT_TRUE(first && second && other_seed);
    const std::string met = faults_met(*first, 100);
    EXPECT_EQ(faults_met(*second, 100), met);
    EXPECT_NE(faults_met(*other_seed, 100), met);
    const auto failed = std::count_if(met.begin(), met.end(), [](char c) { return c != '.'; });
    // Shares of 0.1 for each of three kinds make about 30 of 100 requests fail. The 15 to 45 range
    // allows for the draw.
    EXPECT_GT(failed, 15) << met;
    EXPECT_LT(failed, 45) << met;
    for (const char kind : {'r', 'c', 'u'}) {
        EXPECT_NE(met.find(kind), std::string::npos) << kind << " in " << met;
    }
    // The same address, asked again, both fails and succeeds.
    std::string same_page;
    // Steps by 3 to keep only the pageNum=0 requests. That one address both failed and succeeded,
    // so each attempt draws anew.
    for (size_t i = 0; i < met.size(); i += 3) {
        same_page += met[i];
    }
    EXPECT_NE(same_page.find('.'), std::string::npos) << same_page;
    EXPECT_NE(same_page.find_first_not_of('.'), std::string::npos) << same_page;
}

TEST(PageFaultDraws, SharesDoNotOverlap) {
    // Half reset, half unavailable: every request fails one way or the other.
    const auto sandbox = start_sandbox({.reset = 0.5, .unavailable = 0.5});
    ASSERT_TRUE(sandbox);
    const std::string met = faults_met(*sandbox, 40);
    // Shares of 0.5 and 0.5 cover every request, so no '.' may appear; both kinds must be drawn.
    EXPECT_EQ(met.find('.'), std::string::npos) << met;
    EXPECT_NE(met.find('r'), std::string::npos) << met;
    EXPECT_NE(met.find('u'), std::string::npos) << met;
}

TEST(ChosenPages, AVerificationPageIsMetOnEveryAttempt) {
    const auto sandbox = start_sandbox({.verification_pages = {0, 2}});
    ASSERT_TRUE(sandbox);
    for (const std::string& address : listing_addresses(*sandbox)) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const HttpResult result = fetch(address);
            EXPECT_EQ(result.status, 200) << address;
            EXPECT_EQ(result.body, verification_text) << address;
        }
    }
    EXPECT_FALSE(has_listing_frame(verification_text));
    // Pages 0 and 2 are chosen for verification, while pageNum=1 still gives a listing.
    const HttpResult other = fetch("http://" + sandbox->shop_host(0) + "/search.htm?pageNum=1");
    EXPECT_TRUE(has_listing_frame(other.body));
}

TEST(ChosenPages, ALoginPageRedirectsToTheLoginPageOnEveryAttempt) {
    const auto sandbox = start_sandbox({.login_pages = {3}});
    ASSERT_TRUE(sandbox);
    const std::string host = sandbox->shop_host(0);
    // The port is the text after ':' in the shop host, and it is needed for the percent-encoded
    // redirectURL.
    const std::string port = host.substr(host.find(':') + 1);
    const std::string address = "http://" + host + "/search.htm?pageNum=3";
    const std::string login = "http://" + sandbox->main_host() +
                              "/member/login.jhtml?redirectURL=http%3A%2F%2F127.0.0.1%3A" + port +
                              "%2Fsearch.htm%3FpageNum%3D3";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const HttpResult result = fetch(address);
        EXPECT_EQ(result.status, 302);
        EXPECT_NE(result.headers.find("Location: " + login + "\r\n"), std::string::npos)
            << result.headers;
        int status = 0;
        WebRequestOptions follow;
        follow.status = &status;
        // Following the redirect with web_request ends at the login page with status 200. Page 2,
        // which was not chosen, still answers 200.
        EXPECT_EQ(web_request(address, follow), login_text);
        EXPECT_EQ(status, 200);
    }
    EXPECT_FALSE(has_listing_frame(login_text));
    EXPECT_EQ(fetch("http://" + host + "/search.htm?pageNum=2").status, 200);
}

}  // namespace
}  // namespace quorvane::sandbox
