#include "itemlist/list_keeper.h"

#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

class TimedPause : public KeeperPause {
public:
    explicit TimedPause(std::chrono::milliseconds length) : length_(length) {}

    void wait() override {
        std::unique_lock lock(mutex_);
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

std::string list_keeping_failed_text(std::string_view error) {
    return gbk("宝贝列表无法保存，关闭程序后新的改动会丢失：") + utf8_to_gbk(error) + "\r\n";
}

ListKeeper::ListKeeper(ItemList& list, std::filesystem::path file,
                       std::unique_ptr<KeeperPause> pause, Failed failed,
                       std::vector<std::string> kept_lines)
    : list_(list),
      file_(std::move(file)),
      pause_(std::move(pause)),
      failed_(std::move(failed)),
      kept_lines_(std::move(kept_lines)) {
    subscription_ =
        list_.snapshot_and_subscribe([this](const ItemListChange& change) { changed(change); })
            .subscription;
    thread_ = std::thread([this] { keep(); });
}

ListKeeper::~ListKeeper() {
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
        if (change.kind == Kind::cleared || change.kind == Kind::replaced) {
            kept_lines_.clear();
        }
        ++changes_;
    }
    wake_.notify_all();
}

std::optional<std::string> ListKeeper::flush() {
    std::unique_lock lock(mutex_);
    const unsigned long long target = changes_;
    if (written_ < target) {
        ++flushes_;
        pause_->cut_short();
        wake_.wait(lock, [&] { return written_ >= target; });
        --flushes_;
    }
    return failure_;
}

void ListKeeper::keep() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return changes_ != written_ || ending_; });
        if (changes_ == written_) {
            return;  // ending, with everything written
        }
        if (!ending_ && flushes_ == 0) {
            lock.unlock();
            pause_->wait();
            lock.lock();
        }
        // The list is read after this count: the write holds at least
        // these changes.
        const unsigned long long through = changes_;
        const std::vector<std::string> kept_lines = kept_lines_;
        lock.unlock();
        std::optional<std::string> failure = write(kept_lines);
        lock.lock();
        failure_ = std::move(failure);
        written_ = through;
        wake_.notify_all();
    }
}

std::optional<std::string> ListKeeper::write(const std::vector<std::string>& kept_lines) {
    // The window's own list: the seller's alone.
    const ListFileChange outcome =
        replace_list_file(file_, list_.rows(), kept_lines, {}, FileAccess::private_to_user);
    if (outcome.status == ListFileChange::Status::written) {
        failing_ = false;
        return std::nullopt;
    }
    if (!failing_) {
        failing_ = true;
        failed_(outcome.error);
    }
    return outcome.error;
}

}  // namespace quorvane
