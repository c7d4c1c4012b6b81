/*
 * Reads and writes the list file, with one "title||id||price||address" line per row, and keeps it
 * in step with an in-memory ItemList. Changes go through change_list_file: it takes the per-file
 * ListFileLock, reads the bytes, and lets a callback compute new text. That text is then written
 * whole with replace_file_bytes. Lines that do not parse as an accepted row are counted as
 * unreadable, and appends and removals carry them through as they stand. Import and export move
 * rows between the file and an ItemList, with ItemList's own duplicate rules.
 */
#include "itemlist/list_file.h"

#include <map>
#include <optional>
#include <system_error>

#include "itemlist/list_entry.h"
#include "text/file_bytes.h"
#include "text/gbk_search.h"

namespace quorvane {

namespace {

// A title that cannot break the line's four fields.
std::string list_title(const std::string& title) {
    // Line breaks become spaces so the title stays on one line. Bars are rewritten only when they
    // could be taken for a separator, so "a|b" keeps its plain bar.
    std::string safe = replace_all(replace_all(title, "\r", " "), "\n", " ");
    const bool ends_in_bar = !safe.empty() && find_last_text(safe, "|") == safe.size() - 1;
    // A title ending in "|" and followed by "||" would give "|||". The split takes the first two
    // bars, and the third bar would join the id field.
    if (ends_in_bar || find_text(safe, "||") != not_found) {
        safe = replace_all(safe, "|", "\xA3\xFC");  // the full-width bar
    }
    return safe;
}

// Calls `visit` with each line that is not blank, without its line end.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
    size_t pos = 0;
    while (pos < text.size()) {
        // Splits on LF and drops a CR before it, so CRLF and LF files read the same. A last line
        // without LF ends at the text's end.
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        pos = end + 1;
        // Blank lines are skipped rather than reported as unreadable, while a line that is passed
        // on keeps its own blanks.
        if (!trim(line).empty()) {
            visit(line);
        }
    }
}

// The row a line gives: exactly four fields that list_entry accepts.
std::optional<ItemRowCells> row_of_line(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    // Splits at each "||" from left to right. "a||b||c||d" gives four fields; one more "||" gives
    // five, and the line is refused.
    for (size_t bar = find_text(line, "||"); bar != not_found; bar = find_text(line, "||", start)) {
        fields.push_back(line.substr(start, bar - start));
        start = bar + 2;
    }
    fields.push_back(line.substr(start));
    if (fields.size() != 4) {
        return std::nullopt;
    }
    ItemRowCells cells;
    // The file's order is title, id, price, address. The column order differs: price and address
    // come before the id, which is last.
    cells[column_title] = std::string(fields[0]);
    cells[column_item_id] = std::string(fields[1]);
    cells[column_price] = std::string(fields[2]);
    cells[column_address] = std::string(fields[3]);
    // A hand-edited line whose price still holds bars, or whose id starts without a digit, becomes
    // an unreadable line rather than a row. An accepted row comes back with its id cut to digits.
    ListEntry entry = list_entry(cells);
    if (entry.verdict != ListEntry::Verdict::accepted) {
        return std::nullopt;
    }
    return std::move(entry.row);
}

bool replace_list_text(const std::filesystem::path& file, const std::string& text, FileError& error,
                       FileAccess access = FileAccess::shared) {
    // The error keeps the file's path alongside the error code, for the caller to report.
    const FileReplacement replaced = replace_file_bytes(file, text, access);
    if (!replaced.written()) {
        error = {file, replaced.error};
        return false;
    }
    return true;
}

// Under the file's lock: reads it, and writes what `change` makes of its
// text (nothing when it gives none). A missing file is read as empty when
// `missing_is_empty`.
template <typename Change>
ListFileChange change_list_file(const std::filesystem::path& file, const ListLockWait& wait,
                                bool missing_is_empty, Change change) {
    ListFileChange outcome;
    // taken stays in scope through the read, the change and the write below.
    ListFileLock::Taken taken = ListFileLock::take(file, wait);
    if (!taken.lock) {
        // A busy lock gives busy; any other failure to take the lock gives not_locked.
        outcome.status =
            taken.busy ? ListFileChange::Status::busy : ListFileChange::Status::not_locked;
        outcome.error = taken.error;
        return outcome;
    }
    const ListFileBytes existing = read_list_bytes(file);
    // A missing file counts as empty only when the caller allows it (appending does). Removing
    // from a file that is not there gives not_read.
    if (existing.state == ListFileBytes::State::unreadable ||
        (existing.state == ListFileBytes::State::missing && !missing_is_empty)) {
        outcome.status = ListFileChange::Status::not_read;
        outcome.error = existing.error;
        return outcome;
    }
    // Counted on the text as read before the change, so the caller learns how many lines could not
    // be parsed even though they are kept.
    outcome.unreadable_lines =
        static_cast<int>(read_list_text(existing.bytes).unreadable_lines.size());
    const std::optional<std::string> text = change(existing.bytes);
    // When change gives no text there is nothing to write, and the status is written;
    // short-circuiting skips the write.
    outcome.status = !text || replace_list_text(file, *text, outcome.error)
                         ? ListFileChange::Status::written
                         : ListFileChange::Status::not_written;
    return outcome;
}

}  // namespace

std::string list_file_text(const std::vector<ItemRowCells>& rows,
                           const std::vector<std::string>& kept_lines) {
    std::string text;
    for (const ItemRowCells& row : rows) {
        text += list_title(row[column_title]) + "||" + row[column_item_id] + "||" +
                row[column_price] + "||" + row[column_address] + "\r\n";
    }
    // kept_lines follow all the rows, so unreadable lines passed back end up after them.
    for (const std::string& line : kept_lines) {
        text += line + "\r\n";
    }
    return std::string(trim(text));
}

ListFileContent read_list_text(std::string_view text) {
    ListFileContent content;
    for_each_line(text, [&](std::string_view line) {
        // Each non-blank line becomes either a row or an unreadable line, never both.
        if (std::optional<ItemRowCells> row = row_of_line(line)) {
            content.rows.push_back(std::move(*row));
        } else {
            content.unreadable_lines.emplace_back(line);
        }
    });
    return content;
}

std::string appended_list_text(std::string_view existing, const std::vector<ItemRowCells>& rows) {
    std::string text;
    for_each_line(existing, [&](std::string_view line) {
        // Existing lines are copied as they stand, unreadable ones included, each ended in CRLF,
        // with blank lines dropped, and the new rows come after them.
        text.append(line);
        text += "\r\n";
    });
    text += list_file_text(rows);
    return std::string(trim(text));
}

std::string list_text_without(std::string_view existing,
                              const std::vector<std::string>& finished_ids) {
    // Counts per id, so an id finished once but listed twice loses only its first line.
    std::map<std::string, int, std::less<>> left;  // finished rows still to remove, by id
    for (const std::string& id : finished_ids) {
        ++left[id];
    }
    std::string text;
    for_each_line(existing, [&](std::string_view line) {
        // Only lines that parse as rows can be removed, matched on the id cut to its digits; an
        // unreadable line holding the same id stays.
        if (const std::optional<ItemRowCells> row = row_of_line(line)) {
            const auto found = left.find((*row)[column_item_id]);
            if (found != left.end() && found->second > 0) {
                --found->second;
                return;
            }
        }
        text.append(line);
        text += "\r\n";
    });
    return std::string(trim(text));
}

ListFileBytes read_list_bytes(const std::filesystem::path& file) {
    ListFileBytes result;
    std::error_code error;
    if (std::optional<std::string> bytes = read_file_bytes(file, error)) {
        result.state = ListFileBytes::State::read;
        result.bytes = std::move(*bytes);
        return result;
    }
    // Only a no-such-file error counts as missing, which change_list_file may read as empty; any
    // other failure is unreadable.
    result.state = error == std::errc::no_such_file_or_directory ? ListFileBytes::State::missing
                                                                 : ListFileBytes::State::unreadable;
    result.error = {file, error};
    return result;
}

ListFileLoad load_list_file(const std::filesystem::path& file, const ListLockWait& wait) {
    ListFileLoad load;
    const ListFileLock::Taken taken = ListFileLock::take(file, wait);
    // Unlike import_list, loading refuses to read without the lock.
    if (!taken.lock) {
        load.status = ListFileLoad::Status::not_locked;
        load.error = taken.error;
        return load;
    }
    const ListFileBytes bytes = read_list_bytes(file);
    // A missing or unreadable file leaves load.status as constructed and passes the error on.
    if (bytes.state != ListFileBytes::State::read) {
        load.error = bytes.error;
        return load;
    }
    load.status = ListFileLoad::Status::read;
    load.content = read_list_text(bytes.bytes);
    return load;
}

ListFileChange append_to_list_file(const std::filesystem::path& file,
                                   const std::vector<ItemRowCells>& rows, Duplicates duplicates,
                                   const ListLockWait& wait) {
    int skipped = 0;
    ListFileChange change = change_list_file(
        file, wait, true, [&](std::string_view existing) -> std::optional<std::string> {
            // The file's rows and the new ones as the list would take them.
            ItemList merged;
            // A scratch ItemList without observers applies the live list's duplicate rules. The
            // file's rows go in with replace_rows' default of keeping duplicates, then append_rows
            // checks the new rows against them.
            merged.replace_rows(read_list_text(existing).rows);
            const size_t listed = static_cast<size_t>(merged.row_count());
            skipped = merged.append_rows(rows, duplicates);
            const std::vector<ItemRowCells> all = merged.rows();
            // When every new row repeated a listed id, or no rows were given, nothing is written
            // and the status is written.
            if (all.size() == listed) {
                return std::nullopt;  // nothing new: the file stays as it is
            }
            // append_rows only appends, so the rows past the file's own count are exactly the new
            // ones. The existing text, unreadable lines included, stays ahead of them.
            return appended_list_text(
                existing, {all.begin() + static_cast<std::ptrdiff_t>(listed), all.end()});
        });
    // skipped is set inside the callback, which runs only when the lock was taken and the file
    // read; otherwise 0 is reported.
    change.duplicates = skipped;
    return change;
}

ListFileChange remove_from_list_file(const std::filesystem::path& file,
                                     const std::vector<std::string>& finished_ids,
                                     const ListLockWait& wait) {
    return change_list_file(file, wait, false,
                            [&](std::string_view existing) -> std::optional<std::string> {
                                return list_text_without(existing, finished_ids);
                            });
}

ImportOutcome import_list(ItemList& list, const std::filesystem::path& file, Duplicates duplicates,
                          const ListLockWait& wait) {
    // Read also when no lock can be made beside the file (a read-only
    // folder): files are replaced by rename, so a read never sees half of one.
    const ListFileLock::Taken taken = ListFileLock::take(file, wait);
    // taken is not checked: the read goes ahead whether or not a lock was made.
    const ListFileBytes bytes = read_list_bytes(file);
    if (bytes.state != ListFileBytes::State::read) {
        return {ImportOutcome::Status::unreadable, 0, 0, 0};
    }
    const ListFileContent content = read_list_text(bytes.bytes);
    const int unreadable = static_cast<int>(content.unreadable_lines.size());
    // A file that is empty, or wholly unreadable, leaves the list as it was instead of clearing
    // it.
    if (content.rows.empty()) {
        return {ImportOutcome::Status::nothing_imported, 0, unreadable, 0};
    }
    // replace_rows drops repeats within the file only, since the list's old rows are discarded. A
    // file of 6 rows with 1 repeat gives 5 imported and 1 skipped.
    const int skipped = list.replace_rows(content.rows, duplicates);
    return {ImportOutcome::Status::imported, static_cast<int>(content.rows.size()) - skipped,
            unreadable, skipped};
}

ListFileChange replace_list_file(const std::filesystem::path& file,
                                 const std::vector<ItemRowCells>& rows,
                                 const std::vector<std::string>& kept_lines,
                                 const ListLockWait& wait, FileAccess access) {
    ListFileChange outcome;
    const ListFileLock::Taken taken = ListFileLock::take(file, wait);
    if (!taken.lock) {
        outcome.status =
            taken.busy ? ListFileChange::Status::busy : ListFileChange::Status::not_locked;
        outcome.error = taken.error;
        return outcome;
    }
    // Writes without reading the file first, so any unreadable lines it held are lost unless
    // passed back as kept_lines.
    outcome.status =
        replace_list_text(file, list_file_text(rows, kept_lines), outcome.error, access)
            ? ListFileChange::Status::written
            : ListFileChange::Status::not_written;
    return outcome;
}

bool write_list_file(const std::vector<ItemRowCells>& rows, const std::filesystem::path& file,
                     const ListLockWait& wait) {
    // Reduces the outcome to written or not: busy, lock and write failures all give false.
    return replace_list_file(file, rows, {}, wait).status == ListFileChange::Status::written;
}

ExportOutcome export_list(const ItemList& list, const std::filesystem::path& file,
                          const ListLockWait& wait) {
    // Copies the rows under the list's lock, so the file gets a consistent list even while other
    // threads change it.
    const std::vector<ItemRowCells> rows = list.rows();
    if (rows.empty()) {
        // An empty list is not written, so exporting never empties the file.
        return ExportOutcome::empty_list;
    }
    return write_list_file(rows, file, wait) ? ExportOutcome::written : ExportOutcome::failed;
}

}  // namespace quorvane
