// The inbox between other threads and the window's thread: a burst becomes
// one batch, items keep their order, nothing is lost or delivered twice,
// and the window's thread is only ever woken, never called from outside.
#include "ui/batched_inbox.h"

#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using quorvane::ui::BatchedInbox;
using namespace std::chrono_literals;

namespace {

// What the window's thread was handed, batch by batch.
struct Deliveries {
    std::vector<std::vector<int>> batches;
    int items = 0;
    bool off_the_window_thread = false;

    BatchedInbox<int>::Deliver deliver() {
        return [this](std::vector<int>& batch) {
            off_the_window_thread =
                off_the_window_thread ||
                QThread::currentThread() != QCoreApplication::instance()->thread();
            items += static_cast<int>(batch.size());
            batches.push_back(std::move(batch));
        };
    }
    std::vector<int> all() const {
        std::vector<int> joined;
        for (const std::vector<int>& batch : batches) {
            joined.insert(joined.end(), batch.begin(), batch.end());
        }
        return joined;
    }
};

std::vector<int> count_up(int from, int to) {
    std::vector<int> numbers;
    for (int i = from; i < to; ++i) {
        numbers.push_back(i);
    }
    return numbers;
}

}  // namespace

class BatchedInboxTest : public QObject {
    Q_OBJECT

private slots:
    // Items pushed before the window's thread gets round to them arrive as
    // one batch, in the order pushed.
    void a_burst_is_one_batch_in_order() {
        QObject owner;
        Deliveries got;
        BatchedInbox<int> inbox(&owner, got.deliver(), 5ms);
        for (int i = 0; i < 1000; ++i) {
            inbox.push(i);
        }
        QCOMPARE(got.items, 0);  // pushing never delivers
        QTRY_COMPARE(got.items, 1000);
        QCOMPARE(got.batches.size(), size_t(1));
        QCOMPARE(got.all(), count_up(0, 1000));
    }

    // flush() hands over what has arrived at once; a flush with nothing
    // waiting delivers no empty batch, nor does the timer after it.
    void flush_delivers_at_once() {
        QObject owner;
        Deliveries got;
        BatchedInbox<int> inbox(&owner, got.deliver(), 5ms);
        inbox.flush();
        QCOMPARE(got.batches.size(), size_t(0));
        inbox.push(1);
        inbox.push(2);
        inbox.flush();
        QCOMPARE(got.all(), (std::vector<int>{1, 2}));
        // The wake-up the first push sent still arrives; its timer finds
        // nothing to deliver.
        inbox.push(3);
        QTRY_COMPARE(got.items, 3);
        QCOMPARE(got.batches.size(), size_t(2));
        QCOMPARE(got.batches.back(), std::vector<int>{3});
    }

    // After each delivery the next item wakes the window's thread again.
    void each_delivery_rearms_the_inbox() {
        QObject owner;
        Deliveries got;
        BatchedInbox<int> inbox(&owner, got.deliver(), 1ms);
        for (int round = 0; round < 3; ++round) {
            inbox.push(round * 10);
            inbox.push(round * 10 + 1);
            QTRY_COMPARE(got.batches.size(), size_t(round + 1));
        }
        QCOMPARE(got.all(), (std::vector<int>{0, 1, 10, 11, 20, 21}));
    }

    // Four threads push at once while the window's thread delivers: every
    // item arrives once, each thread's items in its order, and always on
    // the window's thread.
    void pushes_from_other_threads_concurrency() {
        constexpr int threads = 4;
        constexpr int per_thread = 20000;
        QObject owner;
        Deliveries got;
        BatchedInbox<int> inbox(&owner, got.deliver(), 1ms);
        std::atomic<int> pushing{threads};
        std::vector<std::thread> pushers;
        for (int t = 0; t < threads; ++t) {
            pushers.emplace_back([&, t] {
                for (int i = 0; i < per_thread; ++i) {
                    inbox.push(t * per_thread + i);
                }
                --pushing;
            });
        }
        QTRY_VERIFY_WITH_TIMEOUT(pushing == 0 && got.items == threads * per_thread, 30000);
        for (std::thread& pusher : pushers) {
            pusher.join();
        }
        QVERIFY(!got.off_the_window_thread);
        std::vector<int> next(threads);
        for (int t = 0; t < threads; ++t) {
            next[size_t(t)] = t * per_thread;
        }
        for (int item : got.all()) {
            int& expected = next[size_t(item / per_thread)];
            QCOMPARE(item, expected);
            ++expected;
        }
        for (const std::vector<int>& batch : got.batches) {
            QVERIFY(!batch.empty());
        }
    }
};

QTEST_MAIN(BatchedInboxTest)
#include "batched_inbox_test.moc"
