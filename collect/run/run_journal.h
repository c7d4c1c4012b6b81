#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "collect/item/item_failure.h"
#include "collect/setup/live_options.h"
#include "itemlist/item_list.h"
#include "settings/collect_settings.h"

// The journal of a run: what a run that dies (a power cut, a kill, a
// crash) needs to go on where it stopped. At its start a run writes its
// rows, its package paths and the settings that shape the rows beside its
// first package ("<package>.journal"); each change of those settings,
// each finished item's package row and outcome (flushed once its pictures
// are on the disk) and each package written follow. A finished run
// removes its journal.
namespace quorvane {

struct JournalItem {
    int position = 0;    // the row's position among the run's rows
    size_t package = 0;  // the package the item belongs to
    bool succeeded = false;
    std::string package_row;                    // succeeded: the item's row of the package
    std::vector<std::string> missing_pictures;  // succeeded: addresses that did not arrive
    ItemFailure failure;                        // failed: why
};

struct RunJournalContents {
    OutputPath output;                 // the path the run was given (GBK)
    std::vector<OutputPath> packages;  // the run's packages, in list order
    LiveOptions::Snapshot options;     // what shapes the rows: the last change, or the start's
    Duplicates duplicates = Duplicates::skipped;
    std::string list_file;           // the list file the rows came from, if any (UTF-8)
    std::vector<ItemRowCells> rows;  // the run's rows as they were at its start
    std::vector<JournalItem> items;  // the finished items, in the order they finished
    std::set<size_t> written_packages;
};

// "<file> 不是完整的续传记录" in GBK: a journal that cannot be taken up.
std::string incomplete_journal_text(const std::filesystem::path& file);

// "<package path>.journal", as a file system path; a run's journal is
// named after its first package.
std::filesystem::path journal_path(const OutputPath& output);

// Appends to one journal from any thread. A write that fails is told by
// the return value; the run goes on without its journal.
class RunJournal {
public:
    RunJournal() = default;
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Writes the journal's start (replacing any file of that name) and
    // keeps it open for appending. An error text (GBK) when it cannot.
    std::optional<std::string> create(const std::filesystem::path& file,
                                      const RunJournalContents& start);
    // Opens a journal read earlier for appending, cutting off a record
    // that a kill left half-written.
    std::optional<std::string> reopen(const std::filesystem::path& file, uintmax_t valid_size);
    std::optional<std::string> append_item(const JournalItem& item);
    std::optional<std::string> append_written(size_t package);
    // The settings items are collected with from now on.
    std::optional<std::string> append_options(const LiveOptions::Snapshot& options);
    // Closes and deletes the journal.
    void remove();
    void close();

private:
    std::optional<std::string> append(const std::string& record);

    std::mutex mutex_;
    std::filesystem::path file_;
    int fd_ = -1;
};

struct JournalRead {
    std::optional<RunJournalContents> contents;  // nullopt: `error` says why
    std::string error;                           // GBK
    uintmax_t valid_size = 0;                    // the bytes up to the last whole record
};

// Reads a journal. The package rows of packages already written are left
// out (they are on the disk), so a journal of a long run is read without
// holding every row.
JournalRead read_run_journal(const std::filesystem::path& file);

}  // namespace quorvane
