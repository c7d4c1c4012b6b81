// The window's pool: at most four jobs at once, a file job never waits
// behind network jobs, and nothing runs after closing.
#include "ui/background_jobs.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

using quorvane::ui::BackgroundJobs;

namespace {

// Jobs that hold their thread until released.
struct Gate {
    // Counts this job as waiting and wakes anyone watching the count before blocking, so
    // waiting_now() tells how many jobs hold a pool thread at this moment; the count drops only
    // once release() has opened the gate.
    void wait() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        --waiting;
    }
    // The gate stays open after this, so jobs that reach wait() later pass straight through and
    // every queued job can finish.
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Read under the mutex because pool threads change the count while the test reads it.
    int waiting_now() {
        std::lock_guard lock(mutex);
        return waiting;
    }

    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool open = false;
};

}  // namespace

class BackgroundJobsTest : public QObject {
    Q_OBJECT

private slots:
    // Six network jobs are queued but only max_threads - 1 may block at once, which leaves one
    // thread on which the file job must finish.
    void network_jobs_leave_a_thread_for_files() {
        QObject context;
        Gate gate;
        std::atomic<int> network_done{0};
        BackgroundJobs jobs(&context);
        for (int i = 0; i < 6; ++i) {
            jobs.run(
                BackgroundJobs::Kind::network, [&] { gate.wait(); }, [&] { ++network_done; });
        }
        QTRY_COMPARE(gate.waiting_now(), BackgroundJobs::max_threads - 1);
        bool file_done = false;
        jobs.run(
            BackgroundJobs::Kind::file, [] {}, [&] { file_done = true; });
        QTRY_VERIFY(file_done);  // while three network jobs hold their threads
        // The pause gives the pool time to start a further network job, so the comparison below
        // would catch one running beyond the limit.
        QTest::qWait(50);
        QCOMPARE(gate.waiting_now(), BackgroundJobs::max_threads - 1);  // never more at once
        gate.release();
        QTRY_COMPARE(network_done.load(), 6);
    }

    // Eight blocking file jobs: max_threads of them start and the rest must stay queued until the
    // gate opens.
    void at_most_four_jobs_at_once() {
        QObject context;
        Gate gate;
        BackgroundJobs jobs(&context);
        for (int i = 0; i < 8; ++i) {
            jobs.run(BackgroundJobs::Kind::file, [&] { gate.wait(); });
        }
        QTRY_COMPARE(gate.waiting_now(), BackgroundJobs::max_threads);
        QTest::qWait(50);
        QCOMPARE(gate.waiting_now(), BackgroundJobs::max_threads);
        gate.release();
    }

    // Closing waits for the running jobs; jobs given after it never start.
    void close_joins_the_running_jobs_and_takes_no_more() {
        QObject context;
        Gate gate;
        std::atomic<int> started{0};
        BackgroundJobs jobs(&context);
        for (int i = 0; i < 6; ++i) {
            jobs.run(BackgroundJobs::Kind::file, [&] {
                ++started;
                gate.wait();
            });
        }
        // Releasing before close() lets the running jobs finish; queued jobs may or may not start
        // before closing takes effect, hence the range from max_threads to 6.
        QTRY_COMPARE(gate.waiting_now(), BackgroundJobs::max_threads);
        gate.release();
        jobs.close();
        const int ran = started.load();
        QVERIFY(ran >= BackgroundJobs::max_threads && ran <= 6);
        // A job given after close() must never start, so started stays at the count taken right
        // after closing.
        jobs.run(BackgroundJobs::Kind::file, [&] { ++started; });
        QTest::qWait(20);
        QCOMPARE(started.load(), ran);
    }
};

QTEST_MAIN(BackgroundJobsTest)
#include "background_jobs_test.moc"
