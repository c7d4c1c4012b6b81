/*
 * Carries a run's journal from start to end. begin stores the lock, the path and the starting
 * contents, and write_start writes them once under the mutex, while reopen continues an existing
 * journal instead. end drops any start not yet written, then keeps or removes the journal, and
 * removes its note only when a lock and a path are set.
 */
#include "collect/run/journal_keeper.h"

#include "collect/run/unfinished_run.h"

namespace quorvane {

void JournalKeeper::begin(std::optional<RunLock> lock, std::filesystem::path file,
                          RunJournalContents start) {
    lock_ = std::move(lock);
    file_ = std::move(file);
    std::lock_guard guard(mutex_);
    start_ = std::move(start);
}

void JournalKeeper::reopen(RunLock lock, std::filesystem::path file, uintmax_t valid_size) {
    lock_ = std::move(lock);
    file_ = std::move(file);
    {
        std::lock_guard guard(mutex_);
        // Clearing the start keeps a later write_start from creating a fresh journal over the
        // reopened one.
        start_.reset();
    }
    writer_.log_journal_failure(journal_.reopen(file_, valid_size));
}

void JournalKeeper::write_start() {
    std::lock_guard guard(mutex_);
    if (!start_) {
        return;
    }
    // The start is moved out and reset under the mutex, so a second call finds nothing and
    // returns.
    const RunJournalContents start = std::move(*start_);
    start_.reset();
    if (lock_) {
        writer_.log_journal_failure(note_unfinished_run(lock_->run_dir(), file_));
    }
    writer_.log_journal_failure(journal_.create(file_, start));
}

void JournalKeeper::end(bool keep_journal) {
    {
        std::lock_guard guard(mutex_);
        start_.reset();  // a run ended before its first worker began
    }
    if (keep_journal) {
        journal_.close();
    } else {
        journal_.remove();
        if (lock_ && !file_.empty()) {
            forget_unfinished_run(lock_->run_dir(), file_);
        }
    }
}

}  // namespace quorvane
