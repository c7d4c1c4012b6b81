#include "itemlist/list_keeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "itemlist/list_file_lock.h"
#include "support/file_error_print.h"
#include "support/gbk_literal.h"
#include "support/temp_dir.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;
namespace fs = std::filesystem;

// Generous: only a keeper that never gets there waits this long.
constexpr auto patience = std::chrono::seconds(20);

// The keeper's moment, let pass by the test: each wait lasts until the
// test releases it (or the keeper cuts it short).
class HeldPause : public KeeperPause {
public:
    void wait() override {
        std::unique_lock lock(mutex_);
        const int mine = ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return cut_ || released_ >= mine; });
        cut_ = false;
    }
    void cut_short() override {
        std::lock_guard lock(mutex_);
        cut_ = true;
        changed_.notify_all();
    }
    void release() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // Whether the keeper began `count` waits in time.
    bool entered(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return entered_ >= count; });
    }
    int entered_now() {
        std::lock_guard lock(mutex_);
        return entered_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    int released_ = 0;
    bool cut_ = false;
};

ItemRowCells row_cells(int id) {
    return {"连衣裙 &amp; "_gbk + std::to_string(id), "12.50",
            "http://item.example/item.htm?id=" + std::to_string(id), std::to_string(id)};
}

class ListKeeperConcurrency : public ::testing::Test {
protected:
    // A keeper of `list_` whose moment the test lets pass.
    std::unique_ptr<ListKeeper> keeper(std::vector<std::string> kept_lines = {}) {
        auto held = std::make_unique<HeldPause>();
        pause_ = held.get();
        return std::make_unique<ListKeeper>(
            list_, file_, std::move(held),
            [this](const KeeperNews& told) {
                std::lock_guard lock(news_mutex_);
                news_.push_back(told);
            },
            patience_, std::move(kept_lines));
    }
    std::string file_text() const { return read_file_bytes(file_).value_or("<no file>"); }
    // Whether the file came to hold `text` in time.
    bool file_holds(const std::string& text) const {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (file_text() != text) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
    // The errors told of one kind.
    std::vector<FileError> told(KeeperNews::Kind kind) {
        std::lock_guard lock(news_mutex_);
        std::vector<FileError> errors;
        for (const KeeperNews& told : news_) {
            if (told.kind == kind) {
                errors.push_back(told.error);
            }
        }
        return errors;
    }
    std::vector<FileError> failures() { return told(KeeperNews::Kind::failed); }
    size_t news_count() {
        std::lock_guard lock(news_mutex_);
        return news_.size();
    }
    // The lock as another program holds it while it changes the file.
    ListFileLock::Taken other_holds_the_lock() { return ListFileLock::take(file_); }

    testing::TempDir temp_;
    const fs::path file_ = temp_.path() / "item_list.txt";
    ItemList list_;
    HeldPause* pause_ = nullptr;
    // How a flush and the last write wait for a lock held: not at all
    // unless a test says otherwise.
    ListLockWait patience_ = [] {
        ListLockWait wait;
        wait.pause = [] {};
        wait.give_up_after = std::chrono::milliseconds(0);
        return wait;
    }();
    std::mutex news_mutex_;
    std::vector<KeeperNews> news_;
};

TEST_F(ListKeeperConcurrency, WritesTheListAfterItsMoment) {
    const auto kept = keeper();
    list_.append_row(row_cells(1));
    ASSERT_TRUE(pause_->entered(1));
    EXPECT_FALSE(fs::exists(file_));  // not before the moment has passed
    pause_->release();
    // The bytes as the listing gave them, entities included.
    EXPECT_TRUE(file_holds("连衣裙 &amp; 1||1||12.50||http://item.example/item.htm?id=1\r\n"_gbk));
}

// Rows appended from several threads while the keeper waits, then a
// removal and one more row: one write holds them all.
TEST_F(ListKeeperConcurrency, ABurstOfChangesIsOneWrite) {
    const auto kept = keeper();
    list_.append_row(row_cells(0));
    ASSERT_TRUE(pause_->entered(1));
    std::vector<std::thread> crawlers;
    for (int thread = 0; thread < 4; ++thread) {
        crawlers.emplace_back([this, thread] {
            for (int i = 1; i <= 250; ++i) {
                list_.append_row(row_cells(thread * 1000 + i));
            }
        });
    }
    for (std::thread& crawler : crawlers) {
        crawler.join();
    }
    list_.delete_row(0);
    list_.append_row(row_cells(5000));
    const std::string expected = list_file_text(list_.rows());
    pause_->release();
    ASSERT_TRUE(file_holds(expected));
    EXPECT_EQ(read_list_text(file_text()).rows.size(), 1001u);
    EXPECT_EQ(pause_->entered_now(), 1);
}

// Every way the list changes (an import, the window's delete, the rows a
// run finished, "清空") reaches the file; flush writes it without waiting
// for the moment, which is never let pass here.
TEST_F(ListKeeperConcurrency, FlushWritesEveryKindOfChangeAtOnce) {
    const auto kept = keeper();
    const std::vector<std::function<void(ItemList&)>> changes{
        [](ItemList& list) { list.append_row(row_cells(1)); },
        [](ItemList& list) {
            list.replace_rows({row_cells(2), row_cells(3), row_cells(4)});
        },
        [](ItemList& list) {
            list.delete_rows({0, 2});
        },
        [](ItemList& list) { list.append_row(row_cells(5)); },
        [](ItemList& list) {
            list.select_row(1);
            list.delete_rows({1});
        },
        [](ItemList& list) {
            ItemRowCells renamed = row_cells(6);
            renamed[column_title] = "renamed &lt;1&gt;";
            list.append_row(renamed);
        },
        [](ItemList& list) { list.clear_list(); },
    };
    for (const auto& change : changes) {
        change(list_);
        kept->flush();
        EXPECT_EQ(file_text(), list_file_text(list_.rows()));
    }
    EXPECT_EQ(file_text(), "");
}

TEST_F(ListKeeperConcurrency, TheEndWritesWhatIsPending) {
    {
        const auto kept = keeper();
        list_.append_row(row_cells(7));
    }
    EXPECT_EQ(file_text(), list_file_text({row_cells(7)}));
}

// Several threads change the list while the keeper writes with no moment
// at all: the file ends as the list.
TEST_F(ListKeeperConcurrency, TheFileFollowsChangesFromManyThreads) {
    ListKeeper kept(
        list_, file_, timed_pause(std::chrono::milliseconds(0)), [](const KeeperNews&) {},
        patience_);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([this, thread] {
            for (int i = 1; i <= 100; ++i) {
                list_.append_row(row_cells(thread * 1000 + i));
                if (i % 10 == 0) {
                    list_.delete_row(0);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    kept.flush();
    EXPECT_EQ(file_text(), list_file_text(list_.rows()));
    EXPECT_EQ(list_.row_count(), 360);
}

// A write that fails is told once, with its reason, however many changes
// follow; after a write that succeeds, the next failure is told again.
TEST_F(ListKeeperConcurrency, AFailedWriteIsToldOnce) {
    fs::create_directory(file_);  // a folder where the file should be
    const auto kept = keeper();
    list_.append_row(row_cells(1));
    kept->flush();
    list_.append_row(row_cells(2));
    // A flush says so every time: a run must not take the rows for written.
    const std::optional<FileError> failed = kept->flush();
    ASSERT_TRUE(failed);
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_EQ(failures()[0].path, file_);
    EXPECT_TRUE(failures()[0].error);
    EXPECT_EQ(*failed, failures()[0]);

    fs::remove(file_);
    list_.append_row(row_cells(3));
    EXPECT_EQ(kept->flush(), std::nullopt);
    EXPECT_EQ(file_text(), list_file_text(list_.rows()));
    EXPECT_EQ(failures().size(), 1u);
    // The window's list is the seller's alone.
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    fs::remove(file_);
    fs::create_directory(file_);
    list_.delete_row(0);
    kept->flush();
    EXPECT_EQ(failures().size(), 2u);
}

// Another program changing the file holds its lock: the keeper does not
// wait for it, tells it once however often it tries, and writes after the
// next moment once the lock is free.
TEST_F(ListKeeperConcurrency, ABusyLockIsToldOnceAndWrittenOnceFree) {
    ListFileLock::Taken other = other_holds_the_lock();
    ASSERT_TRUE(other.lock);
    const auto kept = keeper();
    list_.append_row(row_cells(1));
    for (int moment = 1; moment <= 3; ++moment) {
        ASSERT_TRUE(pause_->entered(moment));
        pause_->release();
    }
    ASSERT_TRUE(pause_->entered(4));  // three tries made, the fourth waits for its moment
    EXPECT_FALSE(fs::exists(file_));
    const FileError busy{ListFileLock::lock_path(file_),
                         std::make_error_code(std::errc::resource_unavailable_try_again)};
    EXPECT_EQ(told(KeeperNews::Kind::busy), std::vector<FileError>{busy});
    EXPECT_EQ(news_count(), 1u);

    other.lock.reset();
    pause_->release();
    EXPECT_TRUE(file_holds(list_file_text({row_cells(1)})));
    EXPECT_EQ(news_count(), 1u);
}

// A flush waits for a held lock as patience says, and no longer: then it
// gives the reason, so a run knows its rows are still in the file.
TEST_F(ListKeeperConcurrency, AFlushWaitsForTheLockAsPatienceSays) {
    ListFileLock::Taken other = other_holds_the_lock();
    ASSERT_TRUE(other.lock);
    int pauses = 0;
    patience_.give_up_after = std::chrono::hours(1);
    patience_.pause = [&] {
        if (++pauses == 3) {
            other.lock.reset();  // the other program is done
        }
    };
    const auto kept = keeper();
    list_.append_row(row_cells(1));
    EXPECT_EQ(kept->flush(), std::nullopt);
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(file_text(), list_file_text({row_cells(1)}));
}

TEST_F(ListKeeperConcurrency, AFlushThatGivesUpSaysWhy) {
    const auto kept = keeper();
    list_.append_row(row_cells(1));
    ASSERT_EQ(kept->flush(), std::nullopt);
    ListFileLock::Taken other = other_holds_the_lock();
    ASSERT_TRUE(other.lock);
    list_.append_row(row_cells(2));
    const std::optional<FileError> failed = kept->flush();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->path, ListFileLock::lock_path(file_));
    EXPECT_EQ(file_text(), list_file_text({row_cells(1)}));
    other.lock.reset();
    EXPECT_EQ(kept->flush(), std::nullopt);
    EXPECT_EQ(file_text(), list_file_text({row_cells(1), row_cells(2)}));
}

// The last write finds the lock held: the keeper ends all the same, the
// file keeps its last write, and the loss is told.
TEST_F(ListKeeperConcurrency, TheEndDoesNotWaitForAHeldLock) {
    auto kept = keeper();
    list_.append_row(row_cells(1));
    ASSERT_EQ(kept->flush(), std::nullopt);
    ListFileLock::Taken other = other_holds_the_lock();
    ASSERT_TRUE(other.lock);
    list_.append_row(row_cells(2));
    kept.reset();
    EXPECT_EQ(file_text(), list_file_text({row_cells(1)}));
    EXPECT_EQ(told(KeeperNews::Kind::lost).size(), 1u);
    EXPECT_TRUE(failures().empty());
}

// Lines of the file that are not rows follow the rows, until the list is
// emptied.
TEST_F(ListKeeperConcurrency, LinesThatAreNotRowsStayUntilTheListIsEmptied) {
    const auto kept = keeper({"hand||written"});
    list_.append_row(row_cells(1));
    kept->flush();
    EXPECT_EQ(file_text(), list_file_text({row_cells(1)}, {"hand||written"}));
    list_.clear_list();
    list_.append_row(row_cells(2));
    kept->flush();
    EXPECT_EQ(file_text(), list_file_text({row_cells(2)}));
}

TEST(KeptList, StartUpReadsTheFileAndNamesWhyItCannot) {
    testing::TempDir temp;
    const fs::path file = temp.path() / "item_list.txt";
    EXPECT_EQ(load_kept_list(file).state, KeptList::State::missing);

    ASSERT_TRUE(replace_file_bytes(file, "a||1||2.00||http://x/1\r\nbroken line\r\n").written());
    const KeptList read = load_kept_list(file);
    ASSERT_EQ(read.state, KeptList::State::read);
    ASSERT_EQ(read.content.rows.size(), 1u);
    EXPECT_EQ(read.content.rows[0][column_item_id], "1");
    EXPECT_EQ(read.content.unreadable_lines, std::vector<std::string>{"broken line"});

    fs::remove(file);
    fs::create_directory(file);
    const KeptList unreadable = load_kept_list(file);
    EXPECT_EQ(unreadable.state, KeptList::State::unreadable);
    EXPECT_EQ(unreadable.error, (FileError{file, std::make_error_code(std::errc::is_a_directory)}));
}

}  // namespace
}  // namespace quorvane
