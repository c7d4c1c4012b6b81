/*
 * Keeps a note in the run directory that names the absolute path of an unfinished run's journal,
 * and finds that run again at start. note_unfinished_run writes the note, and
 * forget_unfinished_run removes it only while it still names the given journal.
 * find_unfinished_run drops a note whose journal no longer exists. It then reads the journal and
 * refuses one whose package count differs from what its rows make.
 */
#include "collect/unfinished_run.h"

#include "collect/package_plan.h"
#include "text/file_bytes.h"
#include "text/gbk_conversion.h"

namespace quorvane {

std::filesystem::path unfinished_run_note(const std::filesystem::path& run_dir) {
    return run_dir / "unfinished_run.txt";
}

std::optional<std::string> note_unfinished_run(const std::filesystem::path& run_dir,
                                               const std::filesystem::path& journal) {
    const std::filesystem::path note = unfinished_run_note(run_dir);
    const FileReplacement written =
        replace_file_bytes(note, std::filesystem::absolute(journal).string() + "\n");
    if (!written.written()) {
        return file_error_text(note, written.error);
    }
    return std::nullopt;
}

namespace {

std::optional<std::filesystem::path> noted_journal(const std::filesystem::path& run_dir) {
    const std::optional<std::string> text = read_file_bytes(unfinished_run_note(run_dir));
    if (!text) {
        return std::nullopt;
    }
    std::string path = *text;
    // Trailing line breaks are stripped, so "/runs/j.txt\r\n" gives "/runs/j.txt"; a note of
    // nothing but line breaks names no journal.
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
        path.pop_back();
    }
    if (path.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(path);
}

}  // namespace

void forget_unfinished_run(const std::filesystem::path& run_dir,
                           const std::filesystem::path& journal) {
    const std::optional<std::filesystem::path> noted = noted_journal(run_dir);
    // Compared in absolute form because the note holds an absolute path. A note naming another
    // journal stays, and a failed removal is ignored.
    if (noted && *noted == std::filesystem::absolute(journal)) {
        std::error_code ignored;
        std::filesystem::remove(unfinished_run_note(run_dir), ignored);
    }
}

UnfinishedRunFind find_unfinished_run(const std::filesystem::path& run_dir) {
    UnfinishedRunFind found;
    const std::optional<std::filesystem::path> journal = noted_journal(run_dir);
    if (!journal) {
        return found;
    }
    std::error_code error;
    // The note is removed only when exists reports the journal gone without an error; the
    // removal's own error is not checked.
    if (!std::filesystem::exists(*journal, error) && !error) {
        std::filesystem::remove(unfinished_run_note(run_dir), error);
        return found;
    }
    JournalRead read = read_run_journal(*journal);
    if (!read.contents) {
        found.error = read.error;
        return found;
    }
    const int items = run_item_count(read.contents->rows, read.contents->duplicates);
    // The rows decide the package count. A mismatch gives a GBK error naming the journal and
    // leaves the note and journal in place.
    if (static_cast<size_t>(package_count(items)) != read.contents->packages.size()) {
        found.error = utf8_to_gbk(journal->string()) + gbk(" 不是完整的续传记录");
        return found;
    }
    // valid_size tells the caller how many journal bytes end in a whole record.
    found.run = UnfinishedRun{*journal, std::move(*read.contents), read.valid_size};
    return found;
}

}  // namespace quorvane
