#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "collect/run/run_journal.h"
#include "collect/run/run_lock.h"

// A run that did not end: the run directory notes where its journal is, so
// the next start with that directory finds it. Only the holder of the run
// directory's lock looks: a run whose lock another holds is live, and its
// note and journal are its own.
namespace quorvane {

// <run dir>/unfinished_run.txt, holding the journal's path.
std::filesystem::path unfinished_run_note(const std::filesystem::path& run_dir);

// Notes the journal; an error text (GBK) when the note cannot be written.
std::optional<std::string> note_unfinished_run(const std::filesystem::path& run_dir,
                                               const std::filesystem::path& journal);
// Removes the note when it names this journal (a later run may have
// noted its own).
void forget_unfinished_run(const std::filesystem::path& run_dir,
                           const std::filesystem::path& journal);

struct UnfinishedRun {
    RunLock lock;  // the run directory stays this run's until it goes on or ends
    std::filesystem::path journal;
    RunJournalContents contents;
    uintmax_t valid_size = 0;  // the journal's bytes up to its last whole record
    int finished_items() const { return static_cast<int>(contents.items.size()); }
    // Items that have neither succeeded nor failed yet.
    int pending_items() const;
    // The list the run's rows came from: the journal's, or the window's
    // kept list of the run directory when it names none.
    std::filesystem::path list_file() const;
};

struct UnfinishedRunFind {
    std::optional<UnfinishedRun> run;  // holds the lock when found
    std::optional<RunLock> lock;       // given back when there is no run to go on with
    // The noted journal cannot be read (GBK; empty when there is none). It
    // stays where it is; a fresh run may start, and its note replaces this one.
    std::string error;
};

// The noted run, read from its journal, for the holder of the run
// directory's lock. A note whose journal is gone (the run ended, or the
// seller removed it) is removed; a journal that cannot be read, or whose
// rows do not make the packages it names, is an error.
UnfinishedRunFind find_unfinished_run(RunLock lock);

}  // namespace quorvane
