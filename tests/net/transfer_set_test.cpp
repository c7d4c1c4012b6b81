/*
 * Exercises TransferSet against a loopback server. Transfers are added with an integer second
 * argument and collected by id with take. The tests check the concurrency limit, connection reuse,
 * start order, follow-ups added from the completion callback, cancellation through a CancelToken,
 * and what settle does and does not start. Gate is a server handler that holds each request until
 * a given number of requests are being answered at once, so overlap can be proven rather than
 * assumed. paths_served reads back the order in which the server received requests.
 */
#include "net/transfer_set.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace quorvane {
namespace {

using testing::LoopbackServer;
using testing::RawRequest;
using testing::Reply;
using namespace std::chrono_literals;

// Builds a GET aimed at the loopback server. The 20-second deadline is longer than Gate's
// 10-second wait, so a gate that is never met answers "alone" instead of the transfer timing out.
HttpTransfer get(const LoopbackServer& server, const std::string& path) {
    HttpTransfer transfer;
    transfer.target.host = "127.0.0.1";
    transfer.target.port = server.port();
    transfer.target.path = path;
    transfer.deadline = 20s;
    return transfer;
}

// Answers each request only once `together` requests are being answered at
// the same time, so transfers that do not overlap would never pass it.
class Gate {
public:
    explicit Gate(int together) : together_(together) {}
    // Arrivals are numbered, and each belongs to a round of `together` requests. With together 3,
    // the fourth arrival has round (4-1)/3 = 1 and waits until arrived_ reaches 6. inside_ counts
    // requests being answered, and peak_ keeps its highest value.
    Reply pass(const RawRequest& request) {
        std::unique_lock lock(mutex_);
        ++inside_;
        peak_ = std::max(peak_, inside_);
        ++arrived_;
        const int round = (arrived_ - 1) / together_;
        // Wakes earlier arrivals of the same round so they can recheck the count that this arrival
        // has just raised.
        changed_.notify_all();
        const bool met =
            changed_.wait_for(lock, 10s, [&] { return arrived_ >= (round + 1) * together_; });
        --inside_;
        // substr(4) drops the four characters "GET ", and the text up to the next space is the
        // path. The reply echoes that path, so the body tells which request it answered.
        const std::string path = request.request_line().substr(4);
        return Reply::ok(met ? path.substr(0, path.find(' ')) : "alone");
    }
    int peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    const int together_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0;
    int peak_ = 0;
    int arrived_ = 0;
};

// With a limit of 3 and Gate(3), no request is answered until three are in flight together. A peak
// of exactly 3 shows the set reached its limit and never went past it.
TEST(TransferSetConcurrency, RunsUpToTheLimitSideBySideOnKeptConnections) {
    Gate gate(3);
    LoopbackServer server([&gate](const RawRequest& request) { return gate.pass(request); });
    TransferSet set(3, nullptr);
    std::vector<TransferSet::Id> ids;
    for (int i = 0; i < 6; ++i) {
        ids.push_back(set.add(get(server, "/p" + std::to_string(i)), 0));
    }
    for (int i = 0; i < 6; ++i) {
        const HttpResult result = set.take(ids[static_cast<size_t>(i)]);
        EXPECT_TRUE(result.complete);
        EXPECT_EQ(result.body, "/p" + std::to_string(i));
    }
    EXPECT_EQ(gate.peak(), 3);
    // Six requests over at most three connections means the second three requests went over
    // connections already opened.
    EXPECT_LE(server.connections(), 3);  // the second three reused the first three's connections
}

// Takes the path from each request line in the order the server received the requests, dropping
// "GET " and the protocol after the space.
std::vector<std::string> paths_served(const LoopbackServer& server) {
    std::vector<std::string> paths;
    for (const RawRequest& request : server.requests()) {
        const std::string line = request.request_line().substr(4);
        paths.push_back(line.substr(0, line.find(' ')));
    }
    return paths;
}

// What a caller waits for starts before everything else that waits.
TEST(TransferSet, TheWantedTransferGoesFirst) {
    LoopbackServer server([](const RawRequest&) { return Reply::ok("x"); });
    // With a limit of one, the server sees one request at a time, so the served order shows that
    // taking /wanted first put it ahead of the two transfers added before it.
    TransferSet set(1, nullptr);
    const auto first = set.add(get(server, "/first"), 0);
    const auto second = set.add(get(server, "/second"), 1);
    const auto wanted = set.add(get(server, "/wanted"), 9);
    EXPECT_TRUE(set.take(wanted).complete);
    EXPECT_TRUE(set.take(first).complete);
    EXPECT_TRUE(set.take(second).complete);
    EXPECT_EQ(paths_served(server), (std::vector<std::string>{"/wanted", "/first", "/second"}));
    // Taking an id a second time gives an incomplete result, because the set has already dropped
    // that transfer.
    EXPECT_FALSE(set.take(first).complete);  // taken already: forgotten
}

// The callback runs once per ended transfer. It reaches the set through `self`, which is assigned
// after construction because the lambda cannot name `set` while `set` is being built. follow_up ==
// 0 keeps it to one follow-up.
TEST(TransferSet, EndedTransfersMayAddFollowUps) {
    LoopbackServer server([](const RawRequest& request) {
        return request.request_line().find("/again") != std::string::npos ? Reply::ok("second")
                                                                          : Reply::ok("");
    });
    TransferSet::Id follow_up = 0;
    TransferSet* self = nullptr;
    TransferSet set(2, nullptr, [&](TransferSet::Id, const HttpResult& result) {
        if (result.body.empty() && follow_up == 0) {
            follow_up = self->add(get(server, "/again"), 0);
        }
    });
    self = &set;
    const auto first = set.add(get(server, "/once"), 0);
    EXPECT_EQ(set.take(first).body, "");
    // ASSERT rather than EXPECT, so that take is never called with id 0 when the callback did not
    // add the follow-up.
    ASSERT_NE(follow_up, 0u);
    EXPECT_EQ(set.take(follow_up).body, "second");
}

// A stop aborts what runs and what waits; settling after it returns at once.
TEST(TransferSetConcurrency, CancelBreaksOffTransfersInFlight) {
    LoopbackServer server([](const RawRequest& request) {
        if (request.request_line().find("/hang") != std::string::npos) {
            return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf", Reply::Then::hang};
        }
        return Reply::ok("quick");
    });
    CancelToken cancel;
    // The callback cancels the token as soon as any transfer ends. That is /quick, since /hang
    // never finishes its 100-byte body.
    TransferSet set(2, &cancel, [&](TransferSet::Id, const HttpResult&) { cancel.cancel(); });
    const auto hung = set.add(get(server, "/hang"), 0);
    const auto quick = set.add(get(server, "/quick"), 0);
    const auto waiting = set.add(get(server, "/never"), 0);
    EXPECT_EQ(set.take(quick).body, "quick");
    // The hung transfer had received 4 of its 100 declared bytes. After the cancel it is reported
    // incomplete with an empty body, so the partial bytes are not handed out.
    const HttpResult broken = set.take(hung);
    EXPECT_FALSE(broken.complete);
    EXPECT_TRUE(broken.body.empty());
    // With a limit of two, both slots were busy when the cancel came, so /never had not started
    // and is aborted without ever being sent.
    EXPECT_FALSE(set.take(waiting).complete);
    set.settle();
    // The hanging request may or may not have reached the server by then;
    // the waiting one never starts.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.request_line().find("/never"), std::string::npos);
    }
}

// Settling ends what runs and starts nothing else.
TEST(TransferSet, SettleFinishesOnlyWhatRuns) {
    LoopbackServer server([](const RawRequest&) { return Reply::ok("x"); });
    TransferSet set(1, nullptr);
    const auto first = set.add(get(server, "/a"), 0);
    const auto second = set.add(get(server, "/b"), 0);
    EXPECT_TRUE(set.take(first).complete);
    // With a limit of 1 and /a already taken, settle must not start /b, so the server has still
    // seen only one request.
    set.settle();
    EXPECT_EQ(server.requests().size(), 1u);
    // /b was left unstarted by settle, yet taking it afterwards still completes the transfer.
    EXPECT_TRUE(set.take(second).complete);
}

}  // namespace
}  // namespace quorvane
