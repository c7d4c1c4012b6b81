/*
 * Keeps a note in the run directory that names the absolute path of an unfinished run's journal,
 * and follows that note back to the run when the directory's lock is held. note_unfinished_run
 * writes the note. forget_unfinished_run removes it only while it still names the given journal.
 * find_unfinished_run trusts the note and the journal only when each is a regular file owned by
 * the effective user and not writable by group or others. The journal's package count must also
 * match what its rows make, and each package must be the given output path or a numbered form of
 * it. Every return path hands the lock back, either inside the found run or on its own.
 */
#include "collect/run/unfinished_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>
#include <vector>

#include "collect/package/package_plan.h"
#include "settings/run_directory.h"
#include "text/file_bytes.h"
#include "text/file_error.h"
#include "text/gbk_conversion.h"

namespace quorvane {

std::filesystem::path unfinished_run_note(const std::filesystem::path& run_dir) {
    return run_dir / "unfinished_run.txt";
}

std::optional<std::string> note_unfinished_run(const std::filesystem::path& run_dir,
                                               const std::filesystem::path& journal) {
    const std::filesystem::path note = unfinished_run_note(run_dir);
    // The journal path is made absolute so that forget_unfinished_run's comparison with
    // absolute(journal) still matches after the working directory changes. noted_journal strips
    // the trailing newline again.
    const FileReplacement written = replace_file_bytes(
        note, std::filesystem::absolute(journal).string() + "\n", FileAccess::private_to_user);
    if (!written.written()) {
        return file_error_text({note, written.error});
    }
    return std::nullopt;
}

namespace {

// Gives nullopt when the note cannot be read or holds nothing but line breaks. Only trailing '\n'
// and '\r' are stripped, so "/runs/j.txt\r\n" gives "/runs/j.txt".
std::optional<std::filesystem::path> noted_journal(const std::filesystem::path& run_dir) {
    const std::optional<std::string> text = read_file_bytes(unfinished_run_note(run_dir));
    if (!text) {
        return std::nullopt;
    }
    std::string path = *text;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
        path.pop_back();
    }
    if (path.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(path);
}

// A note or journal another user owns, or others may change, is not this
// run directory's own: it is never followed. Why, or nullopt.
std::optional<std::string> not_own(const std::filesystem::path& file) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link is judged as itself and fails S_ISREG. It
    // is refused even when its target would pass.
    if (::lstat(file.c_str(), &status) != 0) {
        return std::nullopt;  // a missing file is told by whoever reads it
    }
    // Owned by the effective user with mode 0644 passes; 0664 (group may write) or another owner
    // is refused.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return utf8_to_gbk(file.string()) + gbk(" 不是本用户的私有文件，不予采用");
    }
    return std::nullopt;
}

bool same_output(const OutputPath& a, const OutputPath& b) {
    return a.path == b.path && a.folder == b.folder && a.base_name == b.base_name;
}

// The path given itself, or that path numbered ("<base>-<n><rest>").
bool given_or_numbered(const OutputPath& package, const OutputPath& output) {
    // The package's folder and base name must be what splitting its own path gives, so its fields
    // cannot disagree with its path.
    if (!same_output(package, split_output_path(package.path))) {
        return false;  // a folder or base name the path does not have
    }
    if (package.path == output.path) {
        return true;
    }
    // rest is output.path after folder plus base name. With folder "/out/", base "shop" and path
    // "/out/shop.zip", stem is "/out/shop-" and rest is ".zip".
    const std::string stem = output.folder + output.base_name + "-";
    const std::string rest = output.path.substr(stem.size() - 1);
    const std::string& path = package.path;
    // The strict size test asks for at least one character between stem and rest. "/out/shop-.zip"
    // fails here, and "/out/shop-2a.zip" fails the digit test below, while "/out/shop-3.zip"
    // passes.
    if (path.size() <= stem.size() + rest.size() || path.compare(0, stem.size(), stem) != 0 ||
        path.compare(path.size() - rest.size(), rest.size(), rest) != 0) {
        return false;
    }
    const std::string number = path.substr(stem.size(), path.size() - stem.size() - rest.size());
    return std::all_of(number.begin(), number.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// A journal's paths decide what a resumed run writes and sweeps: they must
// be its own run's packages, named after the path it was given, with the
// journal beside the first of them (or beside the path given, where
// journals were named so).
bool names_own_packages(const std::filesystem::path& journal, const RunJournalContents& contents) {
    const OutputPath& output = contents.output;
    // An output with no base name, or whose fields do not match its own path's split, cannot name
    // any package.
    if (output.base_name.empty() || !same_output(output, split_output_path(output.path))) {
        return false;
    }
    for (const OutputPath& package : contents.packages) {
        if (!given_or_numbered(package, output)) {
            return false;
        }
    }
    // Both sides are made absolute and lexically normalised, so "a/../j.txt" and "j.txt" in the
    // same folder compare equal. Symbolic links are not resolved.
    const std::filesystem::path place = std::filesystem::absolute(journal).lexically_normal();
    auto beside = [&place](const OutputPath& package) {
        return std::filesystem::absolute(journal_path(package)).lexically_normal() == place;
    };
    // The journal may sit beside the first package or beside the given output path; either is
    // accepted.
    return beside(contents.packages.front()) || beside(output);
}

}  // namespace

void forget_unfinished_run(const std::filesystem::path& run_dir,
                           const std::filesystem::path& journal) {
    const std::optional<std::filesystem::path> noted = noted_journal(run_dir);
    // The note holds an absolute path, so the journal is compared in absolute form too. A note
    // naming another run's journal is left alone, and a failed removal is ignored.
    if (noted && *noted == std::filesystem::absolute(journal)) {
        std::error_code ignored;
        std::filesystem::remove(unfinished_run_note(run_dir), ignored);
    }
}

int UnfinishedRun::pending_items() const {
    // All items the rows make under the journal's duplicates mode, less those the journal records
    // as finished. For example, 40 items with 35 recorded gives 5.
    return run_item_count(contents.rows, contents.duplicates) - finished_items();
}

std::filesystem::path UnfinishedRun::list_file() const {
    // A journal with no list file of its own falls back to the run directory's kept item list.
    return contents.list_file.empty() ? item_list_file(lock.run_dir())
                                      : std::filesystem::path(contents.list_file);
}

UnfinishedRunFind find_unfinished_run(RunLock lock) {
    UnfinishedRunFind found;
    const std::filesystem::path run_dir = lock.run_dir();
    // The note is checked before it is read. A note that is not the user's own gives an error, and
    // neither the note nor the journal it names is touched.
    const std::optional<std::string> foreign_note = not_own(unfinished_run_note(run_dir));
    const std::optional<std::filesystem::path> journal =
        foreign_note ? std::nullopt : noted_journal(run_dir);
    if (foreign_note) {
        found.error = *foreign_note;
    }
    if (!journal) {
        found.lock = std::move(lock);
        return found;
    }
    std::error_code error;
    // The note is removed only when exists reports the journal gone without an error, and the
    // removal's own error is not checked. When exists fails, the code goes on to the ownership
    // check and the journal read.
    if (!std::filesystem::exists(*journal, error) && !error) {
        std::filesystem::remove(unfinished_run_note(run_dir), error);
        found.lock = std::move(lock);
        return found;
    }
    // A journal that fails the ownership test is neither read nor removed; the lock comes back
    // with the reason.
    if (const std::optional<std::string> foreign = not_own(*journal)) {
        found.error = *foreign;
        found.lock = std::move(lock);
        return found;
    }
    JournalRead read = read_run_journal(*journal);
    if (read.contents) {
        const int items = run_item_count(read.contents->rows, read.contents->duplicates);
        // The rows decide how many packages a run makes. A journal naming a different number of
        // packages is reported as incomplete rather than resumed.
        if (static_cast<size_t>(package_count(items)) != read.contents->packages.size()) {
            read.contents.reset();
            read.error = incomplete_journal_text(*journal);
        } else if (!names_own_packages(*journal, *read.contents)) {
            read.contents.reset();
            read.error =
                utf8_to_gbk(journal->string()) + gbk(" 所记的数据包不是本次采集的，不予采用");
        }
    }
    // Every refusal ends here with the error and the lock given back, so a fresh run may start
    // under the same lock.
    if (!read.contents) {
        found.error = read.error;
        found.lock = std::move(lock);
        return found;
    }
    // The lock moves into the run, and valid_size tells the caller how many journal bytes end in a
    // whole record.
    found.run =
        UnfinishedRun{std::move(lock), *journal, std::move(*read.contents), read.valid_size};
    return found;
}

}  // namespace quorvane
