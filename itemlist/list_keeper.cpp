/*
 * Runs a background thread that rewrites the list file from the item list after it changes. The
 * list's subscription counts changes into changes_. keep() waits for unwritten changes, lets a
 * pause pass to gather a burst, and calls write(), which replaces the file under its lock and
 * tells each streak of failure through tell_. flush() and the destructor cut the pause short and
 * make the next write wait for the lock as patience_ says. All shared counters live under mutex_.
 */
#include "itemlist/list_keeper.h"

#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

class TimedPause : public KeeperPause {
public:
    explicit TimedPause(std::chrono::milliseconds length) : length_(length) {}

    void wait() override {
        std::unique_lock lock(mutex_);
        // The predicate also returns at once when cut_short ran before this wait began; resetting
        // the flag afterwards means each cut ends only one moment.
        cut_.wait_for(lock, length_, [this] { return cut_short_; });
        cut_short_ = false;
    }

    void cut_short() override {
        {
            std::lock_guard lock(mutex_);
            cut_short_ = true;
        }
        cut_.notify_all();
    }

private:
    const std::chrono::milliseconds length_;
    std::mutex mutex_;
    std::condition_variable cut_;
    bool cut_short_ = false;
};

}  // namespace

std::unique_ptr<KeeperPause> timed_pause(std::chrono::milliseconds length) {
    return std::make_unique<TimedPause>(length);
}

KeptList load_kept_list(const std::filesystem::path& file) {
    // With the default wait, take waits as long as another holds the lock. The read goes ahead
    // even when no lock was made, and any lock taken stays held until this function returns.
    const ListFileLock::Taken taken = ListFileLock::take(file);
    ListFileBytes bytes = read_list_bytes(file);
    KeptList kept;
    switch (bytes.state) {
        case ListFileBytes::State::read:
            kept.state = KeptList::State::read;
            kept.content = read_list_text(bytes.bytes);
            break;
        case ListFileBytes::State::missing:
            kept.state = KeptList::State::missing;
            break;
        case ListFileBytes::State::unreadable:
            kept.state = KeptList::State::unreadable;
            kept.error = std::move(bytes.error);
            break;
    }
    return kept;
}

std::string keeper_news_text(const KeeperNews& news) {
    const char* said = "";
    switch (news.kind) {
        case KeeperNews::Kind::failed:
            said = "宝贝列表无法保存，关闭程序后新的改动会丢失：";
            break;
        case KeeperNews::Kind::busy:
            said = "宝贝列表文件正被其他程序改动，稍后再保存：";
            break;
        case KeeperNews::Kind::lost:
            said = "宝贝列表文件仍被其他程序占用，最后的改动未能保存，文件保持上次保存的内容：";
            break;
    }
    // The GBK message for the kind, then the file's failure, then CR LF so it forms one record
    // line.
    return gbk(said) + file_error_text(news.error) + "\r\n";
}

ListKeeper::ListKeeper(ItemList& list, std::filesystem::path file,
                       std::unique_ptr<KeeperPause> pause, Tell tell, ListLockWait patience,
                       std::vector<std::string> kept_lines)
    : list_(list),
      file_(std::move(file)),
      pause_(std::move(pause)),
      tell_(std::move(tell)),
      patience_(std::move(patience)),
      kept_lines_(std::move(kept_lines)) {
    // Only the subscription id is kept: the list as it is now is taken to be in the file already,
    // so changes_ and written_ both start at 0.
    subscription_ =
        list_.snapshot_and_subscribe([this](const ItemListChange& change) { changed(change); })
            .subscription;
    thread_ = std::thread([this] { keep(); });
}

ListKeeper::~ListKeeper() {
    // Unsubscribing before ending_ is set means no change arrives afterwards, so the write keep()
    // begins once it sees ending_ is the last.
    list_.unsubscribe(subscription_);
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    pause_->cut_short();
    wake_.notify_all();
    thread_.join();
}

// Called under the list's lock: only counts the change.
void ListKeeper::changed(const ItemListChange& change) {
    using Kind = ItemListChange::Kind;
    if (change.kind == Kind::selection) {
        return;  // the file holds no selection
    }
    {
        std::lock_guard lock(mutex_);
        // Kept lines follow the rows only until the list is emptied or replaced as a whole, so
        // from here on they are dropped from every write.
        if (change.kind == Kind::cleared || change.kind == Kind::replaced) {
            kept_lines_.clear();
        }
        ++changes_;
    }
    wake_.notify_all();
}

std::optional<FileError> ListKeeper::flush() {
    std::unique_lock lock(mutex_);
    const unsigned long long target = changes_;
    if (unwritten()) {
        // A lock found held is waited for as long as patience says, by a
        // write begun after this flush.
        const unsigned long long patient_write = patient_begun_ + 1;
        ++flushes_;
        pause_->cut_short();
        wake_.notify_all();
        // Example: with patient_begun_ at 3, patient_write is 4, so when the last write found the
        // lock busy this returns only after the fourth patient write, begun after this call, has
        // ended.
        wake_.wait(lock, [&] {
            return written_ >= target && (!busy_ || patient_ended_ >= patient_write);
        });
        --flushes_;
    }
    return failure_;
}

void ListKeeper::keep() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return unwritten() || ending_; });
        if (!unwritten()) {
            return;  // ending, with everything written
        }
        // No moment passes while a flush waits or the keeper is ending; otherwise the pause lets a
        // burst of changes gather into one write.
        if (!ending_ && flushes_ == 0) {
            lock.unlock();
            pause_->wait();
            lock.lock();
        }
        // Nothing changes the list after the end began: this write is the last.
        const bool last = ending_;
        const bool patient = last || flushes_ > 0;
        if (patient) {
            ++patient_begun_;
        }
        // The list is read after this count: the write holds at least
        // these changes.
        const unsigned long long through = changes_;
        // Copied under mutex_ because changed() may clear kept_lines_ while the file is being
        // written.
        const std::vector<std::string> kept_lines = kept_lines_;
        lock.unlock();
        FileError error;
        const Written outcome = write(kept_lines, patient, last, error);
        lock.lock();
        written_ = through;
        busy_ = outcome == Written::busy;
        // A busy outcome also keeps unwritten() true, so keep() loops and tries again after the
        // next moment.
        failure_ = outcome == Written::written ? std::nullopt : std::optional(error);
        if (patient) {
            patient_ended_ = patient_begun_;
        }
        wake_.notify_all();
        if (last) {
            return;
        }
    }
}

ListKeeper::Written ListKeeper::write(const std::vector<std::string>& kept_lines, bool patient,
                                      bool last, FileError& error) {
    ListLockWait wait = patience_;
    if (!patient) {
        // A zero give-up time means the lock is tried once, and a held lock returns busy straight
        // away.
        wait.give_up_after = std::chrono::milliseconds(0);  // one try: again after a moment
    }
    // The window's own list: the seller's alone.
    const ListFileChange outcome =
        replace_list_file(file_, list_.rows(), kept_lines, wait, FileAccess::private_to_user);
    error = outcome.error;
    // A success ends both streaks, so the next failure or busy outcome is told again.
    if (outcome.status == ListFileChange::Status::written) {
        failing_ = false;
        busy_told_ = false;
        return Written::written;
    }
    if (outcome.status == ListFileChange::Status::busy) {
        // On the last write a held lock means the final changes are not kept, so it is told
        // regardless of any busy streak.
        if (last) {
            tell_({KeeperNews::Kind::lost, error});
        } else if (!busy_told_) {
            busy_told_ = true;
            tell_({KeeperNews::Kind::busy, error});
        }
        return Written::busy;
    }
    busy_told_ = false;
    if (!failing_) {
        failing_ = true;
        tell_({KeeperNews::Kind::failed, error});
    }
    return Written::failed;
}

}  // namespace quorvane
