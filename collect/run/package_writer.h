#pragma once

#include <string>
#include <vector>

#include "collect/package/data_package.h"
#include "collect/run/run_ending.h"
#include "collect/run/run_journal.h"
#include "settings/collect_settings.h"
#include "text/run_log.h"

// Puts a run's work on the disk in the order that keeps every item in one
// place: an item's pictures before its journal record, a package's
// pictures before the package, the package before its rows leave the list,
// and the list before the journal records the package. Each failure is
// logged with the file and the system's reason.
namespace quorvane {

class PackageWriter {
public:
    PackageWriter(RunLog& log, RunListRows& list_rows, const ListUpdater& list_update,
                  RunJournal& journal)
        : log_(log), list_rows_(list_rows), list_update_(list_update), journal_(journal) {}

    // Every picture written so far into the package's folder; false (and
    // logged) when they could not be flushed.
    bool flush_pictures(const OutputPath& package);
    // The package's rows (taken from `rows`, which closes it) in the
    // layout, after its pictures; false (and logged) when the package is
    // not on the disk.
    bool write(const OutputPath& package, DataPackage& rows, int layout);
    // After `write`: the package's rows (run positions and item ids) leave
    // the list and its file, then the journal records the package; the
    // failure, logged, when the list's file could not be updated.
    ListUpdate forget_rows(size_t package, const std::vector<int>& positions,
                           const std::vector<std::string>& ids);
    // A journal record could not be written: the run goes on without it.
    void log_journal_failure(const std::optional<std::string>& failure);

private:
    RunLog& log_;
    RunListRows& list_rows_;
    const ListUpdater& list_update_;
    RunJournal& journal_;
};

}  // namespace quorvane
