#include "text/run_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

TEST(RunLog, SnapshotHoldsTheLinesSoFarAndTheObserverTheNextOnes) {
    RunLog log;
    log.add("one\r\n");
    std::vector<std::string> told;
    const RunLogSnapshot snapshot =
        log.snapshot_and_subscribe([&](const std::string& line) { told.push_back(line); });
    log.add("two\r\n");
    log.unsubscribe(snapshot.subscription);
    log.add("three\r\n");
    ASSERT_EQ(snapshot.lines.size(), 1u);
    EXPECT_TRUE(snapshot.lines[0].ends_with("one\r\n"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].ends_with("two\r\n"));
}

// Views join while a worker keeps adding lines: each view's snapshot plus
// the lines it is told afterwards must be the whole record, in order, no
// line lost between the two and none repeated.
TEST(RunLogConcurrency, SnapshotAndTheLinesAfterItGiveTheRecordExactly) {
    constexpr int lines = 20000;
    constexpr int views = 24;
    RunLog log(system_clock(), lines);
    std::atomic<int> added = 0;
    std::thread writer([&log, &added] {
        for (int i = 0; i < lines; ++i) {
            log.add("line " + std::to_string(i) + "\r\n");
            ++added;
        }
    });

    struct View {
        RunLogSnapshot snapshot;
        std::mutex mutex;
        std::vector<std::string> told;  // filled on the writer's thread
    };
    std::vector<std::unique_ptr<View>> joined;
    for (int v = 0; v < views; ++v) {
        // Spread the joins over the writer's run.
        while (added < v * lines / (2 * views)) {
            std::this_thread::yield();
        }
        auto view = std::make_unique<View>();
        View* at = view.get();
        view->snapshot = log.snapshot_and_subscribe([at](const std::string& line) {
            std::lock_guard lock(at->mutex);
            at->told.push_back(line);
        });
        joined.push_back(std::move(view));
    }
    writer.join();

    const std::vector<std::string> record = log.lines();
    ASSERT_EQ(record.size(), size_t(lines));
    for (size_t v = 0; v < joined.size(); ++v) {
        SCOPED_TRACE("view " + std::to_string(v));
        std::vector<std::string> seen = joined[v]->snapshot.lines;
        seen.insert(seen.end(), joined[v]->told.begin(), joined[v]->told.end());
        EXPECT_EQ(seen, record);
    }
}

}  // namespace
}  // namespace quorvane
