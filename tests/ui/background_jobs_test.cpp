// The window's pool: at most four jobs at once, a file job never waits
// behind network jobs, and closing drops what is still queued.
#include "ui/background_jobs.h"

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using quorvane::ui::BackgroundJobs;

namespace {

// Jobs that hold their thread until let through, one at a time or all.
// A job that waits longer than any test would has met a fault: it is let
// through so the test can end, and the fact is kept.
class Gate {
public:
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        most_waiting_ = std::max(most_waiting_, waiting_);
        const bool let_through = changed_.wait_for(lock, std::chrono::seconds(20),
                                                   [this] { return open_ || tickets_ > 0; });
        timed_out_ = timed_out_ || !let_through;
        if (!open_ && tickets_ > 0) {
            --tickets_;
        }
        --waiting_;
    }
    void let_one_through() {
        std::lock_guard lock(mutex_);
        ++tickets_;
        changed_.notify_all();
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    int most_waiting() {
        std::lock_guard lock(mutex_);
        return most_waiting_;
    }
    bool timed_out() {
        std::lock_guard lock(mutex_);
        return timed_out_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    int most_waiting_ = 0;
    int tickets_ = 0;
    bool open_ = false;
    bool timed_out_ = false;
};

// Opens the gate when the last job holding it is dropped.
class OpensWhenDropped {
public:
    explicit OpensWhenDropped(Gate& gate) : gate_(gate) {}
    OpensWhenDropped(const OpensWhenDropped&) = delete;
    OpensWhenDropped& operator=(const OpensWhenDropped&) = delete;
    ~OpensWhenDropped() { gate_.open(); }

private:
    Gate& gate_;
};

}  // namespace

class BackgroundJobsTest : public QObject {
    Q_OBJECT

private slots:
    // Eight jobs let through one by one: never more than four at once.
    void at_most_four_jobs_at_once() {
        QObject context;
        Gate gate;
        int finished = 0;
        BackgroundJobs jobs(&context);
        for (int i = 0; i < 8; ++i) {
            jobs.run(
                BackgroundJobs::Kind::file, [&] { gate.pass(); }, [&] { ++finished; });
        }
        QTRY_COMPARE(gate.waiting(), 4);
        for (int i = 1; i <= 8; ++i) {
            gate.let_one_through();
            QTRY_COMPARE(finished, i);
        }
        QCOMPARE(gate.most_waiting(), 4);
        QVERIFY(!gate.timed_out());
    }

    // Six network jobs held take three threads; file jobs still run, one
    // after the other on the fourth, and the held network jobs never get it.
    void network_jobs_leave_a_thread_for_files() {
        QObject context;
        Gate gate;
        int network_done = 0;
        BackgroundJobs jobs(&context);
        for (int i = 0; i < 6; ++i) {
            jobs.run(
                BackgroundJobs::Kind::network, [&] { gate.pass(); }, [&] { ++network_done; });
        }
        QTRY_COMPARE(gate.waiting(), 3);
        // The second file job can only run once the fourth thread has come
        // back for more work past the queued network jobs.
        for (int file_job = 1; file_job <= 2; ++file_job) {
            bool file_done = false;
            jobs.run(
                BackgroundJobs::Kind::file, [] {}, [&] { file_done = true; });
            QTRY_VERIFY(file_done);
        }
        QCOMPARE(gate.waiting(), 3);
        QCOMPARE(network_done, 0);
        gate.open();
        QTRY_COMPARE(network_done, 6);
        QCOMPARE(gate.most_waiting(), 3);
        QVERIFY(!gate.timed_out());
    }

    // Closing drops the queued jobs at once, without running them, and
    // waits for the running ones; a job given after it is dropped too.
    void close_drops_the_queued_jobs() {
        QObject context;
        Gate gate;
        std::atomic<int> started{0};
        std::atomic<int> queued_ran{0};
        BackgroundJobs jobs(&context);
        for (int i = 0; i < 4; ++i) {
            jobs.run(BackgroundJobs::Kind::file, [&] {
                ++started;
                gate.pass();
            });
        }
        QTRY_COMPARE(gate.waiting(), 4);
        // The running jobs are let through when the queued ones are
        // dropped: close() returns at once only if it dropped them.
        auto opener = std::make_shared<OpensWhenDropped>(gate);
        for (int i = 0; i < 2; ++i) {
            jobs.run(BackgroundJobs::Kind::file, [&, opener] { ++queued_ran; });
        }
        opener.reset();
        jobs.close();
        QVERIFY(!gate.timed_out());
        QCOMPARE(started.load(), 4);
        QCOMPARE(queued_ran.load(), 0);

        auto late = std::make_shared<int>(0);
        jobs.run(BackgroundJobs::Kind::file, [late] { ++*late; });
        QCOMPARE(late.use_count(), 1L);  // dropped, not kept for later
    }
};

QTEST_MAIN(BackgroundJobsTest)
#include "background_jobs_test.moc"
