/*
 * Tests web_request and object_request over TLS against httplib servers whose certificates come
 * from a sandbox authority. The fixture trusts that authority through trust_pem. TlsServer counts
 * requests and distinct client ports, so a test sees how many requests arrived and over how many
 * connections, and it reads session-cache hits from the server's OpenSSL context. The cases cover
 * verified requests by address and name, session resumption across threads, refusal before any
 * request, and redirects that may go from http to https but not back. TearDown calls
 * trust_private_authority({}), the same call the refusal cases use to drop trust.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/object_request.h"
#include "net/trusted_authorities.h"
#include "net/web_request.h"
#include "sandbox/certificates.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/trusted_pem.h"

namespace quorvane {
namespace {

using sandbox::CertificateAuthority;
using testing::LoopbackServer;
using testing::RawRequest;
using testing::Reply;
using namespace std::chrono_literals;

// An HTTPS server on 127.0.0.1 with a certificate for `alt_names` from
// `authority`; it notes the client port of every request it answers.
class TlsServer {
public:
    TlsServer(const CertificateAuthority& authority, const std::string& alt_names,
              httplib::Server::Handler handler) {
        // The certificate names only alt_names, so a request by any other name fails the host-name
        // check.
        auto host = authority.issue(alt_names);
        EXPECT_TRUE(host.has_value());
        server_ = std::make_unique<httplib::SSLServer>(host->certificate.get(), host->key.get());
        server_->set_keep_alive_timeout(1);  // a stop waits for idle connections that long
        // Every path is counted before the handler runs, under the mutex, since the server handles
        // requests on its own threads while tests read the counts.
        server_->Get(".*", [this, handler](const httplib::Request& q, httplib::Response& r) {
            {
                std::lock_guard lock(mutex_);
                client_ports_.insert(q.remote_port);
                ++requests_;
            }
            handler(q, r);
        });
        // Binding first fixes the port before the listening thread starts. The loop then waits
        // until the server runs, so no request is sent before it listens.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // stop makes listen_after_bind return, so the join can finish.
    ~TlsServer() {
        server_->stop();
        thread_.join();
    }

    std::string address(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port_) + path;
    }
    int requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Each distinct client port is one connection; further requests on a kept connection add none.
    size_t connections() const {
        std::lock_guard lock(mutex_);
        return client_ports_.size();
    }
    // Handshakes that resumed an earlier session.
    long resumed_sessions() const { return SSL_CTX_sess_hits(server_->ssl_context()); }

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::set<int> client_ports_;
    int requests_ = 0;
};

httplib::Server::Handler says(const std::string& body) {
    return [body](const httplib::Request&, httplib::Response& r) {
        r.set_content(body, "text/plain");
    };
}

class TlsTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = CertificateAuthority::make("Test authority");
        ASSERT_TRUE(made.has_value());
        authority_ = std::make_unique<CertificateAuthority>(std::move(*made));
        // Writes the authority's certificate under temp_ and trusts it, so servers it signs pass
        // verification.
        testing::trust_pem(authority_->certificate_pem(), temp_.path());
    }
    void TearDown() override { trust_private_authority({}); }

    testing::TempDir temp_;
    std::unique_ptr<CertificateAuthority> authority_;
};

class TlsTransferConcurrency : public TlsTransfer {};

TEST_F(TlsTransfer, VerifiedServersAnswerByAddressAndNameOnKeptConnections) {
    // Six requests follow: four by address, one by the name localhost, and one through
    // object_request.
    TlsServer server(*authority_, "IP:127.0.0.1,DNS:localhost", says("secure"));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(web_request(server.address("/" + std::to_string(i))), "secure");
    }
    EXPECT_EQ(web_request(server.address("/by-name", "localhost")), "secure");
    EXPECT_EQ(object_request(server.address("/picture.jpg")), "secure");
    EXPECT_EQ(server.requests(), 6);
    // The thread's connection is kept alive over TLS as over plain http.
    EXPECT_LE(server.connections(), 2u);
}

// Each thread has connections of its own; its first connection resumes
// the session another thread's handshake left, and threads side by side
// take and store sessions safely.
TEST_F(TlsTransferConcurrency, ThreadsResumeSharedSessionsOnTheirOwnConnections) {
    TlsServer server(*authority_, "IP:127.0.0.1", says("shared"));
    // This handshake stores a session. Each of three threads in turn then opens its own connection
    // and resumes it, giving at least three hits.
    EXPECT_EQ(web_request(server.address("/first")), "shared");
    for (int t = 0; t < 3; ++t) {
        std::thread([&server] {
            EXPECT_EQ(web_request(server.address("/next")), "shared");
        }).join();
    }
    EXPECT_GE(server.resumed_sessions(), 3);

    // Five threads then run at once with three requests each, and all 15 must return the body.
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int t = 0; t < 5; ++t) {
        threads.emplace_back([&server, &answered, t] {
            for (int i = 0; i < 3; ++i) {
                if (web_request(server.address("/" + std::to_string(t))) == "shared") {
                    ++answered;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered.load(), 15);
}

struct RefusedCase {
    const char* name;
    bool trusted_authority;
    const char* alt_names;
    const char* reason_piece;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class TlsRefused : public TlsTransfer, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TlsRefused, FailsWithTheReasonAndNeverAsksWithoutVerification) {
    const RefusedCase& c = GetParam();
    // For the unknown-authority case, trust is dropped before the server starts.
    if (!c.trusted_authority) {
        trust_private_authority({});
    }
    TlsServer server(*authority_, c.alt_names, says("secret"));
    // Start values the call must overwrite: reason becomes text naming the failure, and timed_out
    // becomes false.
    std::string reason = "untouched";
    bool timed_out = true;
    WebRequestOptions options;
    options.certificate_failure = &reason;
    options.timed_out = &timed_out;
    EXPECT_EQ(web_request(server.address("/"), options), "");
    EXPECT_NE(reason.find(c.reason_piece), std::string::npos) << reason;
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(object_request(server.address("/")), "");
    // The handler never ran, so no request was sent over the unverified connection.
    EXPECT_EQ(server.requests(), 0);
}

// An untrusted issuer is reported with "certificate" in the reason, and a name outside the
// certificate with "host name".
INSTANTIATE_TEST_SUITE_P(
    Cases, TlsRefused,
    ::testing::Values(RefusedCase{"UnknownAuthority", false, "IP:127.0.0.1", "certificate"},
                      RefusedCase{"WrongHostName", true, "DNS:other.example", "host name"}),
    [](const auto& info) { return info.param.name; });

TEST_F(TlsTransfer, AVerifiedRequestLeavesNoReason) {
    TlsServer server(*authority_, "IP:127.0.0.1", says("ok"));
    // A verified call overwrites the reason with an empty string.
    std::string reason = "untouched";
    WebRequestOptions options;
    options.certificate_failure = &reason;
    EXPECT_EQ(web_request(server.address("/"), options), "ok");
    EXPECT_EQ(reason, "");
}

TEST_F(TlsTransfer, RedirectsGoFromHttpToHttpsAndNeverBack) {
    LoopbackServer plain([](const RawRequest&) { return Reply::ok("plain"); });
    TlsServer secure(
        *authority_, "IP:127.0.0.1", [&plain](const httplib::Request& q, httplib::Response& r) {
            if (q.path == "/to-plain") {
                r.set_redirect(plain.address("/landed"));
            } else if (q.path == "/to-other-scheme") {
                r.set_redirect("ftp://127.0.0.1:" + std::to_string(plain.port()) + "/");
            } else {
                r.set_content("secure", "text/plain");
            }
        });
    // Sends /chain on to /to-plain and every other path to /new, both on the secure server.
    LoopbackServer upgrading([&secure](const RawRequest& request) {
        const std::string line = request.request_line();
        const std::string target = line.find("/chain") != std::string::npos ? "/to-plain" : "/new";
        return Reply{"HTTP/1.1 302 Found\r\nLocation: " + secure.address(target) +
                     "\r\nContent-Length: 0\r\n\r\n"};
    });
    // Both calls follow an http-to-https redirect.
    EXPECT_EQ(web_request(upgrading.address("/old")), "secure");
    EXPECT_EQ(object_request(upgrading.address("/old")), "secure");
    // Both calls refuse https to http, and web_request refuses a redirect to another scheme; each
    // gives an empty answer.
    EXPECT_EQ(web_request(secure.address("/to-plain")), "");
    EXPECT_EQ(object_request(secure.address("/to-plain")), "");
    EXPECT_EQ(web_request(secure.address("/to-other-scheme")), "");
    // http, then https, then back to http: refused at the last step.
    EXPECT_EQ(web_request(upgrading.address("/chain")), "");
    // The plain server got nothing, so no downgraded request was ever sent.
    EXPECT_TRUE(plain.requests().empty());
}

// A missing file and a file without certificates both return false, and the private PEM stays
// null. An empty path returns true.
TEST(TrustedAuthorities, AFileWithoutCertificatesIsRefused) {
    testing::TempDir temp;
    EXPECT_FALSE(trust_private_authority(temp.path() / "missing.pem"));
    const auto file = temp.path() / "not-a-certificate.pem";
    std::ofstream(file) << "hello";
    EXPECT_FALSE(trust_private_authority(file));
    EXPECT_EQ(trust_anchors().private_pem, nullptr);
    EXPECT_TRUE(trust_private_authority({}));
}

}  // namespace
}  // namespace quorvane
