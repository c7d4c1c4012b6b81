#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "itemlist/item_list.h"

// List files: one row per line, "title||id||price||address", GBK, every
// line ending in CR LF, the whole text trimmed. Fields are not escaped: a
// line with other than four fields is not a row. Such lines (hand-edited,
// or written by an older version from a title holding "||") are kept as
// they stand whenever we rewrite a seller's file.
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

// Rows from the lines with exactly four fields; every other line that is
// not blank is unreadable.
ListFileContent read_list_text(std::string_view text);
std::vector<ItemRowCells> parse_list_file(std::string_view text);

struct ImportOutcome {
    enum class Status { imported, nothing_imported, unreadable } status;
    int rows = 0;
    int unreadable_lines = 0;  // lines that were not rows
};

// Replaces the list by the file's rows. A file without one valid line (or
// one that cannot be read) leaves the list as it was.
ImportOutcome import_list(ItemList& list, const std::filesystem::path& file);

enum class ExportOutcome { written, empty_list, failed };

// Writes the list through a temporary file renamed over the target, so a
// failed write never leaves half a file.
ExportOutcome export_list(const ItemList& list, const std::filesystem::path& file);

bool write_list_file(const std::vector<ItemRowCells>& rows, const std::filesystem::path& file,
                     const std::vector<std::string>& kept_lines = {});

}  // namespace quorvane
