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

// Keeps the item list in a list file of the run directory, so a long crawl
// survives closing the window or a crash: after each change, on a thread
// of its own, the whole list replaces the file (under its lock, through a
// temporary file). A burst of changes (a crawled page, the rows a run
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
    std::string error;  // unreadable: the file and the reason
};
// Read under the file's lock, or without it when no lock can be made there
// (the file is only ever replaced by rename, so a read never sees half).
KeptList load_kept_list(const std::filesystem::path& file);

// The operation record's line for a failed write: the file and the reason
// (GBK).
std::string list_keeping_failed_text(std::string_view error);

class ListKeeper {
public:
    using Failed = std::function<void(const std::string& error)>;

    // Keeps `list` in `file` from now on; the list as it is now is taken to
    // be in the file already. `kept_lines` (the file's lines that are not
    // rows) follow the rows until the list is emptied or replaced as a
    // whole. `failed` is called on the keeper's thread, with the file and
    // the reason, when a write fails after the last one succeeded (or after
    // none): once, not for every change, while writes keep failing.
    ListKeeper(ItemList& list, std::filesystem::path file, std::unique_ptr<KeeperPause> pause,
               Failed failed, std::vector<std::string> kept_lines = {});
    // Writes what is pending, then ends the keeper's thread.
    ~ListKeeper();
    ListKeeper(const ListKeeper&) = delete;
    ListKeeper& operator=(const ListKeeper&) = delete;

    // Writes the pending changes now, without the moment's wait, and
    // returns once the file holds them: nullopt, or why the last write
    // failed (the file and the reason, UTF-8).
    std::optional<std::string> flush();

private:
    void changed(const ItemListChange& change);
    void keep();
    // Replaces the file by the list as it is now; tells a first failure.
    std::optional<std::string> write(const std::vector<std::string>& kept_lines);

    ItemList& list_;
    const std::filesystem::path file_;
    const std::unique_ptr<KeeperPause> pause_;
    const Failed failed_;
    bool failing_ = false;  // the last write failed (the keeper's thread only)
    std::mutex mutex_;      // the fields below
    std::condition_variable wake_;
    std::vector<std::string> kept_lines_;
    unsigned long long changes_ = 0;      // changes told so far
    unsigned long long written_ = 0;      // changes the file holds (or a failed write tried)
    std::optional<std::string> failure_;  // why the last write failed
    int flushes_ = 0;                     // flushes waiting: no moment is let pass for them
    bool ending_ = false;
    int subscription_ = 0;
    std::thread thread_;
};

}  // namespace quorvane
