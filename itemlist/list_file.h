#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "itemlist/item_list.h"
#include "itemlist/list_file_lock.h"
#include "text/file_bytes.h"
#include "text/file_error.h"

// List files: one row per line, "title||id||price||address", GBK, every
// line ending in CR LF, the whole text trimmed. Fields are not escaped: a
// line with other than four fields, or one whose fields `list_entry`
// refuses, is not a row. Such lines (hand-edited, say, or a title holding
// "||" written by another program) are kept as they stand whenever we
// rewrite a seller's file. Every change of a list file on the disk is made
// under its ListFileLock.
namespace quorvane {

struct ListFileContent {
    std::vector<ItemRowCells> rows;
    std::vector<std::string> unreadable_lines;  // without their line ends
};

// The title is only shown, so it is written without "||", line breaks or a
// final "|" (its bars become full-width) and every row we write reads back
// as four fields. The id, price and address are written exactly; lines
// from `kept_lines` follow the rows unchanged.
std::string list_file_text(const std::vector<ItemRowCells>& rows,
                           const std::vector<std::string>& kept_lines = {});

// Rows (as `list_entry` makes them) from the lines it accepts; every other
// line that is not blank is unreadable.
ListFileContent read_list_text(std::string_view text);

// `existing` with `rows` after its lines. Blank lines go; every other line
// stays as it was.
std::string appended_list_text(std::string_view existing, const std::vector<ItemRowCells>& rows);
// `existing` without, for each id of `finished_ids`, the first row still
// there with that id. Blank lines go; every other line stays, in place.
std::string list_text_without(std::string_view existing,
                              const std::vector<std::string>& finished_ids);

// A list file's bytes, or why they could not be read.
struct ListFileBytes {
    enum class State { read, missing, unreadable } state = State::missing;
    std::string bytes;
    FileError error;  // missing or unreadable
};
ListFileBytes read_list_bytes(const std::filesystem::path& file);

// The file read under its lock (waiting for it as `wait` says).
struct ListFileLoad {
    enum class Status { read, not_read, not_locked } status = Status::not_read;
    ListFileContent content;
    FileError error;  // not read: the file or its lock file
};
ListFileLoad load_list_file(const std::filesystem::path& file, const ListLockWait& wait = {});

// A read-modify-write of a list file under its lock.
struct ListFileChange {
    // busy: another held the lock until the wait was given up.
    enum class Status { written, not_read, not_locked, busy, not_written };
    Status status = Status::not_written;
    FileError error;           // not written: the file or its lock file
    int unreadable_lines = 0;  // lines of the file before the change that are not rows
    int duplicates = 0;        // rows left out because the file lists their ids already
};
// Adds the rows after the file's lines; a missing file is created. A file
// that exists but cannot be read is left untouched (not_read). With
// Duplicates::skipped the rows whose ids the file (as read under the lock)
// or an earlier row lists are left out; when that leaves none, the file
// stays as it is (written).
ListFileChange append_to_list_file(const std::filesystem::path& file,
                                   const std::vector<ItemRowCells>& rows, Duplicates duplicates,
                                   const ListLockWait& wait = {});
// Removes, for each finished id, the first row with it from the file as it
// is now, so rows others added meanwhile stay.
ListFileChange remove_from_list_file(const std::filesystem::path& file,
                                     const std::vector<std::string>& finished_ids,
                                     const ListLockWait& wait = {});

struct ImportOutcome {
    enum class Status { imported, nothing_imported, unreadable } status;
    int rows = 0;
    int unreadable_lines = 0;  // lines that were not rows
    int duplicates = 0;        // rows left out as repeating an earlier row's id
};

// Replaces the list by the file's rows (with Duplicates::skipped, each id
// once). A file without one valid line (or one that cannot be read) leaves
// the list as it was.
ImportOutcome import_list(ItemList& list, const std::filesystem::path& file, Duplicates duplicates,
                          const ListLockWait& wait = {});

enum class ExportOutcome { written, empty_list, failed };

// Writes the list through a temporary file renamed over the target, so a
// failed write never leaves half a file.
ExportOutcome export_list(const ItemList& list, const std::filesystem::path& file,
                          const ListLockWait& wait = {});

// Replaces the file by the rows and then `kept_lines`, under its lock.
ListFileChange replace_list_file(const std::filesystem::path& file,
                                 const std::vector<ItemRowCells>& rows,
                                 const std::vector<std::string>& kept_lines = {},
                                 const ListLockWait& wait = {},
                                 FileAccess access = FileAccess::shared);

// The same without kept lines. False when the lock or the write failed.
bool write_list_file(const std::vector<ItemRowCells>& rows, const std::filesystem::path& file,
                     const ListLockWait& wait = {});

}  // namespace quorvane
