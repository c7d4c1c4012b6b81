#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "collect/run_journal.h"

// The run directory notes where the journal of a run that has not ended
// is, so the next start with that directory finds it.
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
    std::filesystem::path journal;
    RunJournalContents contents;
    uintmax_t valid_size = 0;  // the journal's bytes up to its last whole record
    int finished_items() const { return static_cast<int>(contents.items.size()); }
};

struct UnfinishedRunFind {
    std::optional<UnfinishedRun> run;  // nullopt: none, or `error` says why it cannot be read
    std::string error;                 // GBK; empty when there is none
};

// The noted run, read from its journal. A note whose journal is gone (the
// run ended, or the seller removed it) is removed; a journal that cannot be
// read, or whose rows do not make the packages it names, is an error and
// stays where it is.
UnfinishedRunFind find_unfinished_run(const std::filesystem::path& run_dir);

}  // namespace quorvane
