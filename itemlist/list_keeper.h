#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "itemlist/list_file_lock.h"
#include "text/file_error.h"

// Keeps the item list in a list file of the run directory, so a long crawl
// survives closing the window or a crash: after each change, on a thread
// of its own, the whole list replaces the file (under its lock, through a
// temporary file). It never waits long for that lock: the window's close
// waits for its last write. A burst of changes (a crawled page, the rows a run
// finished) costs one write: the keeper lets a moment pass after the first
// change and then writes the list as it is.
namespace quorvane {

// The moment the keeper lets pass before a write.
class KeeperPause {
public:
    virtual ~KeeperPause() = default;
    // Blocks for the moment, or less once cut short.
    virtual void wait() = 0;
    // Ends the moment under way at once, or the next one when none is: a
    // flush or the keeper's end is not kept waiting.
    virtual void cut_short() = 0;
};

// A moment of `length` on the steady clock.
std::unique_ptr<KeeperPause> timed_pause(std::chrono::milliseconds length);

// The list file as start-up finds it.
struct KeptList {
    enum class State { read, missing, unreadable } state = State::missing;
    ListFileContent content;
    FileError error;  // unreadable
};
// Read under the file's lock, or without it when no lock can be made there
// (the file is only ever replaced by rename, so a read never sees half).
KeptList load_kept_list(const std::filesystem::path& file);

// What the keeper tells the seller, once for each streak of its kind.
struct KeeperNews {
    enum class Kind {
        failed,  // a write failed: the changes from now on are not kept
        busy,    // another program holds the file's lock: the keeper tries again later
        lost,    // the last write found the lock held still: the file keeps its last write
    };
    Kind kind = Kind::failed;
    FileError error;  // the file or its lock
};

// The operation record's line for the news (GBK).
std::string keeper_news_text(const KeeperNews& news);

class ListKeeper {
public:
    using Tell = std::function<void(const KeeperNews& news)>;

    // Keeps `list` in `file` from now on; the list as it is now is taken to
    // be in the file already. `kept_lines` (the file's lines that are not
    // rows) follow the rows until the list is emptied or replaced as a
    // whole. `tell` is called on the keeper's thread. A write tries the
    // file's lock once and, while another holds it, again after the next
    // moment; a flush and the keeper's last write wait for it as `patience`
    // says (it should give up: the window's close waits for that write).
    ListKeeper(ItemList& list, std::filesystem::path file, std::unique_ptr<KeeperPause> pause,
               Tell tell, ListLockWait patience, std::vector<std::string> kept_lines = {});
    // Writes what is pending (waiting for the lock no longer than
    // `patience`), then ends the keeper's thread.
    ~ListKeeper();
    ListKeeper(const ListKeeper&) = delete;
    ListKeeper& operator=(const ListKeeper&) = delete;

    // Writes the pending changes now, without the moment's wait, and
    // returns once the file holds them or the write failed: nullopt, or
    // why it failed (the file or its lock).
    std::optional<FileError> flush();

private:
    enum class Written { written, busy, failed };

    void changed(const ItemListChange& change);
    void keep();
    // Whether the file lacks changes (the keeper's lock held).
    bool unwritten() const { return written_ != changes_ || busy_; }
    // Replaces the file by the list as it is now; tells what went wrong.
    // `error` is why it did not write.
    Written write(const std::vector<std::string>& kept_lines, bool patient, bool last,
                  FileError& error);

    ItemList& list_;
    const std::filesystem::path file_;
    const std::unique_ptr<KeeperPause> pause_;
    const Tell tell_;
    const ListLockWait patience_;
    // The keeper's thread only: the streak that was told.
    bool failing_ = false;
    bool busy_told_ = false;
    std::mutex mutex_;  // the fields below
    std::condition_variable wake_;
    std::vector<std::string> kept_lines_;
    unsigned long long changes_ = 0;  // changes told so far
    unsigned long long written_ = 0;  // changes the file holds (or a failed write tried)
    bool busy_ = false;               // the last write found the lock held: again later
    // Writes that wait for the lock as long as patience says, numbered:
    // the last begun and the last ended.
    unsigned long long patient_begun_ = 0;
    unsigned long long patient_ended_ = 0;
    std::optional<FileError> failure_;  // why the last write failed
    int flushes_ = 0;                   // flushes waiting: no moment is let pass for them
    bool ending_ = false;
    int subscription_ = 0;
    std::thread thread_;
};

}  // namespace quorvane
