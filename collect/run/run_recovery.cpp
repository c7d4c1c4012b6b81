/*
 * Takes up a cut-short run: it merges the run's list, replays its journal into the book, and
 * removes picture files that no journaled row of an unwritten package names.
 */
#include "collect/run/run_recovery.h"

#include <filesystem>
#include <set>

#include "collect/pictures/picture_name.h"
#include "text/gbk_conversion.h"

namespace quorvane {

std::vector<ItemRowCells> rows_to_continue(const std::vector<ItemRowCells>& run_rows,
                                           const std::vector<ItemRowCells>& listed) {
    std::vector<ItemRowCells> rows = run_rows;
    // Rows found only in `listed` are appended, with each copy kept: run rows [a,b] and listed
    // [b,c,c] give [a,b,c,c].
    const std::set<ItemRowCells> own(run_rows.begin(), run_rows.end());
    for (const ItemRowCells& row : listed) {
        if (!own.count(row)) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<int> replay_journal(RunBook& book, RunJournalContents& journal) {
    std::vector<int> finished;
    for (JournalItem& item : journal.items) {
        const RunBook::Row& row = book.row(item.position);
        // Only pending rows with a negative plan.first are finished, and only those that
        // book.finish accepts are reported.
        if (row.plan.first >= 0 || row.outcome != RunBook::Outcome::pending) {
            continue;  // not an item of this run's layout
        }
        if (book.finish(item)) {
            finished.push_back(item.position);
        }
    }
    for (size_t p : journal.written_packages) {
        RunBook::Package& package = book.package(p);
        package.written = RunBook::Written::written;
        package.rows.close();
    }
    return finished;
}

void remove_interrupted_pictures(const RunJournalContents& journal) {
    const std::set<size_t>& written = journal.written_packages;
    std::vector<std::set<std::string>> named(journal.packages.size());
    for (const JournalItem& item : journal.items) {
        if (item.succeeded && !written.count(item.package)) {
            // These are the keys of main pictures kept by journaled rows, and their files survive
            // the sweep below.
            named[item.package].merge(main_picture_keys(item.package_row));
        }
    }
    for (size_t p = 0; p < journal.packages.size(); ++p) {
        if (written.count(p)) {
            continue;
        }
        const OutputPath& output = journal.packages[p];
        std::error_code error;
        std::vector<std::filesystem::path> leftovers;
        // Folder links are not followed: only what lies in the folder itself.
        std::filesystem::recursive_directory_iterator entry(
            std::filesystem::path(gbk_to_utf8(output.folder + output.base_name)), error);
        // Any error, whether from the walk or from symlink_status, ends the walk of this folder.
        for (; !error && entry != std::filesystem::recursive_directory_iterator();
             entry.increment(error)) {
            const PictureName name = PictureName::of(entry->path().filename().string());
            // Partial files always go, and main pictures go unless a journaled row names their
            // key; only regular files are taken, never links.
            const bool ours = name.kind == PictureName::Kind::partial ||
                              (name.kind == PictureName::Kind::main && !named[p].count(name.key));
            if (ours &&
                entry->symlink_status(error).type() == std::filesystem::file_type::regular) {
                leftovers.push_back(entry->path());
            }
        }
        // Removal waits until the walk is over, so the iterator never sees its folder change;
        // removal errors are ignored.
        for (const std::filesystem::path& path : leftovers) {
            std::filesystem::remove(path, error);
        }
    }
}

}  // namespace quorvane
