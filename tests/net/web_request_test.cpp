/*
 * Drives web_request against a loopback server and checks the exact request bytes on the wire:
 * header set, method spelling, POST body, cookies and percent-encoding. It also checks the
 * out-parameters in WebRequestOptions (status, timed_out, failure, final_address) for answered,
 * broken and refused exchanges. It covers the body-size cap, connection reuse per thread, and how
 * a CancelToken stops a request that is in flight or not yet started.
 */
#include "net/web_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <set>
#include <thread>

#include "support/loopback_server.h"

namespace quorvane {
namespace {

using testing::LoopbackServer;
using testing::RawRequest;
using testing::Reply;
using namespace std::chrono_literals;

// The exact Accept header value that every GET is expected to carry.
const std::string accept_value =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

// Header names as a set, so the comparison ignores the order in which they were sent.
std::set<std::string> names_of(const RawRequest& request) {
    const auto names = request.header_names();
    return std::set<std::string>(names.begin(), names.end());
}

TEST(WebRequest, GetSendsExactlyTheHeaderBlock) {
    LoopbackServer server([](const RawRequest&) { return Reply::ok("hello"); });
    const std::string address = server.address("/search.htm?search=y&pageNum=2");
    int status = 0;
    WebRequestOptions options;
    options.status = &status;
    EXPECT_EQ(web_request(address, options), "hello");
    EXPECT_EQ(status, 200);
    ASSERT_EQ(server.requests().size(), 1u);
    const RawRequest request = server.requests()[0];
    EXPECT_EQ(request.request_line(), "GET /search.htm?search=y&pageNum=2 HTTP/1.1");
    // Exactly these five headers and no others. The Referer is the requested address itself.
    EXPECT_EQ(names_of(request), (std::set<std::string>{"Host", "User-Agent", "Accept", "Referer",
                                                        "Accept-Language"}));
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    EXPECT_EQ(request.header("Accept"), accept_value);
    EXPECT_EQ(request.header("Referer"), address);
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
}

TEST(WebRequest, PostWithAndWithoutData) {
    LoopbackServer server([](const RawRequest&) { return Reply::ok("<ok/>"); });
    WebRequestOptions post;
    post.method = "POST";
    post.post_data = "_id=123&m=abc";
    EXPECT_EQ(web_request(server.address("/item_get"), post), "<ok/>");
    WebRequestOptions empty_post;
    empty_post.method = "post";
    EXPECT_EQ(web_request(server.address("/item_get"), empty_post), "<ok/>");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].request_line(), "POST /item_get HTTP/1.1");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // 13 is the byte length of "_id=123&m=abc".
    EXPECT_EQ(requests[0].header("Content-Length"), "13");
    EXPECT_EQ(requests[0].body, "_id=123&m=abc");
    EXPECT_FALSE(requests[0].has_header("Expect"));
    // The method is sent as spelled, so lower-case "post" reaches the wire unchanged. With no post
    // data, neither Content-Type nor Content-Length is sent.
    EXPECT_EQ(requests[1].request_line(), "post /item_get HTTP/1.1");
    EXPECT_FALSE(requests[1].has_header("Content-Type"));
    EXPECT_FALSE(requests[1].has_header("Content-Length"));
}

TEST(WebRequest, LargePostHasNoExpectContinue) {
    LoopbackServer server([](const RawRequest&) { return Reply::ok("ok"); });
    WebRequestOptions post;
    post.method = "POST";
    // 3 << 20 is 3,145,728 bytes, all of which must arrive as the body.
    post.post_data = std::string(3 << 20, 'x');
    EXPECT_EQ(web_request(server.address("/"), post), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].has_header("Expect"));
    EXPECT_EQ(server.requests()[0].body.size(), post.post_data.size());
}

TEST(WebRequest, CookieStoreCarriesCookies) {
    LoopbackServer server([](const RawRequest& request) {
        if (request.request_line().find("/login") != std::string::npos) {
            return Reply::ok("x", "Set-Cookie: session=abc; path=/\r\n");
        }
        return Reply::ok("x");
    });
    web_request(server.address("/login"));
    web_request(server.address("/next"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The Cookie header carries only the name=value pair; the path attribute from Set-Cookie is
    // not sent back.
    EXPECT_EQ(requests[1].header("Cookie"), "session=abc");
}

TEST(WebRequest, ErrorPageBodyIsReturned) {
    LoopbackServer server([](const RawRequest&) {
        return Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"};
    });
    int status = 0;
    WebRequestOptions options;
    options.status = &status;
    // A 404 still yields its body, and the status reports 404.
    EXPECT_EQ(web_request(server.address("/missing.jpg"), options), "not found");
    EXPECT_EQ(status, 404);
}

struct BrokenCase {
    const char* name;
    Reply reply;
    bool timed_out;  // only the deadline counts as a time-out
    TransferFailure failure;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class WebRequestBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(WebRequestBroken, IsAFailureNotAShortBody) {
    const Reply reply = GetParam().reply;
    LoopbackServer server([reply](const RawRequest&) { return reply; });
    // status starts at -1 and must stay there, so a failed exchange must not write a status.
    // timed_out starts as the opposite of the expected value, so the check proves it was written.
    int status = -1;
    bool timed_out = !GetParam().timed_out;
    WebRequestOptions options;
    options.status = &status;
    options.timed_out = &timed_out;
    TransferFailure failure = TransferFailure::none;
    options.failure = &failure;
    // A short deadline makes the hang cases end after 300 ms.
    options.deadline = 300ms;
    EXPECT_EQ(web_request(server.address("/"), options), "");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(timed_out, GetParam().timed_out);
    EXPECT_EQ(failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebRequestBroken,
    ::testing::Values(
        BrokenCase{
            "fewer_bytes_than_length",
            Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..", Reply::Then::close},
            false, TransferFailure::cut_short},
        BrokenCase{"truncated_chunked",
                   Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc",
                         Reply::Then::close},
                   false, TransferFailure::cut_short},
        BrokenCase{
            "reset_midway",
            Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", Reply::Then::reset},
            false, TransferFailure::reset},
        BrokenCase{"closed_without_answer", Reply{"", Reply::Then::close}, false,
                   TransferFailure::reset},
        BrokenCase{"never_answers", Reply{"", Reply::Then::hang}, true, TransferFailure::timed_out},
        BrokenCase{"headers_then_silence",
                   Reply{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", Reply::Then::hang}, true,
                   TransferFailure::timed_out}),
    [](const auto& info) { return info.param.name; });

TEST(WebRequest, ConnectionRefused) {
    // Binding to port 0 lets the system choose a free loopback port. Closing the socket without
    // listening leaves a port that refuses connections.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t length = sizeof addr;
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &length);
    close(probe);  // nothing listens there now
    TransferFailure failure = TransferFailure::none;
    WebRequestOptions options;
    options.failure = &failure;
    EXPECT_EQ(
        web_request("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", options), "");
    EXPECT_EQ(failure, TransferFailure::refused);
}

TEST(WebRequest, OnlyHttpAndHttps) {
    LoopbackServer server([](const RawRequest&) { return Reply::ok("x"); });
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(web_request("ftp://127.0.0.1:" + port + "/"), "");
    // Upper-case schemes are refused here, as is PUT below, and none of these requests reach the
    // server.
    EXPECT_EQ(web_request("HTTP://127.0.0.1:" + port + "/"), "");
    EXPECT_EQ(web_request("HTTPS://127.0.0.1:" + port + "/"), "");
    WebRequestOptions put;
    put.method = "PUT";
    EXPECT_EQ(web_request(server.address("/"), put), "");
    EXPECT_TRUE(server.requests().empty());
}

TEST(WebRequest, AddressWithoutPathAndIllegalBytesOnTheWire) {
    LoopbackServer server([](const RawRequest&) { return Reply::ok("x"); });
    web_request("http://127.0.0.1:" + std::to_string(server.port()));
    web_request(server.address("/a b/\xB1\xA6.htm?q=1 2&t=\"x\""));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // An address without a path is sent with "/" as its path.
    EXPECT_EQ(requests[0].request_line(), "GET / HTTP/1.1");
    // Space, bytes from 0x80 up, and '"' are percent-encoded in the request line, while '/', '?',
    // '&' and '=' stay as they are.
    EXPECT_EQ(requests[1].request_line(), "GET /a%20b/%B1%A6.htm?q=1%202&t=%22x%22 HTTP/1.1");
    // The Referer carries the address as given.
    EXPECT_EQ(requests[1].header("Referer"), server.address("/a b/\xB1\xA6.htm?q=1 2&t=\"x\""));
}

TEST(WebRequest, ConnectionsAreReusedOnAThread) {
    LoopbackServer server([](const RawRequest&) { return Reply::ok("x"); });
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(web_request(server.address("/" + std::to_string(i))), "x");
    }
    EXPECT_EQ(server.requests().size(), 5u);
    // Five requests in a row on one thread all went over a single connection.
    EXPECT_EQ(server.connections(), 1);
}

TEST(WebRequest, RedirectIsFollowed) {
    LoopbackServer server([](const RawRequest& request) {
        if (request.request_line().find("/old") != std::string::npos) {
            return Reply{"HTTP/1.1 302 Found\r\nLocation: /new\r\nContent-Length: 0\r\n\r\n"};
        }
        return Reply::ok("moved here");
    });
    std::string final_address = "unset";
    WebRequestOptions options;
    options.final_address = &final_address;
    EXPECT_EQ(web_request(server.address("/old"), options), "moved here");
    // final_address reports where the redirect led, and is set to "" when no redirect was
    // followed.
    EXPECT_EQ(final_address, server.address("/new"));
    EXPECT_EQ(web_request(server.address("/new"), options), "moved here");
    EXPECT_EQ(final_address, "") << "no redirect was followed";
}

TEST(WebRequest, BodyOverTheCapFails) {
    LoopbackServer server([](const RawRequest&) {
        // 67108865 is one byte more than 64 MiB (67108864), and the expected failure is too_large.
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n" +
                     std::string(67108865, 'x')};
    });
    TransferFailure failure = TransferFailure::none;
    WebRequestOptions options;
    options.failure = &failure;
    EXPECT_EQ(web_request(server.address("/"), options), "");
    EXPECT_EQ(failure, TransferFailure::too_large);
}

TEST(WebRequestConcurrency, StopAbortsATransferAtOnce) {
    LoopbackServer server([](const RawRequest&) { return Reply{"", Reply::Then::hang}; });
    CancelToken stop;
    std::string body = "unset";
    std::thread worker([&] {
        WebRequestOptions options;
        options.cancel = &stop;
        body = web_request(server.address("/"), options);  // the default 90 s deadline
    });
    // Waits until the request has reached the server, so the cancel hits a transfer in flight
    // rather than one not yet sent.
    while (server.requests().empty()) {
        std::this_thread::sleep_for(1ms);
    }
    stop.cancel();
    worker.join();
    EXPECT_EQ(body, "");
    // A cancelled token fails later requests at once too.
    WebRequestOptions options;
    options.cancel = &stop;
    EXPECT_EQ(web_request(server.address("/"), options), "");
}

TEST(WebRequestConcurrency, APauseEndsAtTheCancel) {
    CancelToken stop;
    std::thread canceller([&] {
        std::this_thread::sleep_for(20ms);
        stop.cancel();
    });
    // wait_for returns false once the token is cancelled, here after 20 ms instead of an hour. It
    // also returns false at once when the token was cancelled before the call.
    EXPECT_FALSE(stop.wait_for(std::chrono::hours(1)));
    canceller.join();
    EXPECT_FALSE(stop.wait_for(std::chrono::hours(1))) << "cancelled before it began";
    // A token that is never cancelled returns true when the wait runs out.
    EXPECT_TRUE(CancelToken().wait_for(1ms));
}

TEST(WebRequestConcurrency, FiveThreadsKeepTheirOwnConnections) {
    LoopbackServer server([](const RawRequest& request) {
        // The reply echoes the path: the text from offset 4 (after "GET ") up to the next space.
        return Reply::ok(request.request_line().substr(4, request.request_line().find(' ', 4) - 4));
    });
    std::vector<std::thread> threads;
    std::vector<int> wrong(5, 0);
    for (int t = 0; t < 5; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const std::string path = "/" + std::to_string(t) + "/" + std::to_string(i);
                if (web_request(server.address(path)) != path) {
                    ++wrong[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(5, 0));
    // Each thread checks that every reply matches its own path. At most five connections for 100
    // requests means each thread kept reusing its own.
    EXPECT_LE(server.connections(), 5);
}

}  // namespace
}  // namespace quorvane
