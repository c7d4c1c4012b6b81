#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "collect/run/package_writer.h"
#include "collect/run/run_journal.h"
#include "collect/run/run_lock.h"

// A run's journal from its start to its end, with the run directory's lock
// and the note there that names the journal, so the next start finds a run
// that did not end. Only the run directory's holder notes its journal.
namespace quorvane {

class JournalKeeper {
public:
    JournalKeeper(RunJournal& journal, PackageWriter& writer)
        : journal_(journal), writer_(writer) {}

    // A fresh run: its journal begins with `start`, written by write_start.
    void begin(std::optional<RunLock> lock, std::filesystem::path file, RunJournalContents start);
    // A resumed run: its journal goes on after its last whole record.
    void reopen(RunLock lock, std::filesystem::path file, uintmax_t valid_size);
    // The note, then the journal's start, once; a kill between the two
    // leaves a note whose journal is missing, which the next start drops,
    // never a journal nobody finds.
    void write_start();
    // The run has ended. With every written package's rows out of the list
    // the journal and its note go; otherwise the journal stays for the next
    // start to finish the removal.
    void end(bool keep_journal);
    // Last: the run directory is free for the next run.
    void release_lock() { lock_.reset(); }

private:
    RunJournal& journal_;
    PackageWriter& writer_;
    std::optional<RunLock> lock_;  // the run directory's, while the run lives
    std::filesystem::path file_;
    std::mutex mutex_;                         // the start below, taken once
    std::optional<RunJournalContents> start_;  // to write, when not written yet
};

}  // namespace quorvane
