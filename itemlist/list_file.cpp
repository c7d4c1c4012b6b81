#include "itemlist/list_file.h"

#include "text/file_bytes.h"
#include "text/gbk_search.h"

namespace quorvane {

namespace {

// A title that cannot break the line's four fields.
std::string list_title(const std::string& title) {
    std::string safe = replace_all(replace_all(title, "\r", " "), "\n", " ");
    const bool ends_in_bar = !safe.empty() && find_last_text(safe, "|") == safe.size() - 1;
    if (ends_in_bar || find_text(safe, "||") != not_found) {
        safe = replace_all(safe, "|", "\xA3\xFC");  // the full-width bar
    }
    return safe;
}

}  // namespace

std::string list_file_text(const std::vector<ItemRowCells>& rows,
                           const std::vector<std::string>& kept_lines) {
    std::string text;
    for (const ItemRowCells& row : rows) {
        text += list_title(row[column_title]) + "||" + row[column_item_id] + "||" +
                row[column_price] + "||" + row[column_address] + "\r\n";
    }
    for (const std::string& line : kept_lines) {
        text += line + "\r\n";
    }
    return std::string(trim(text));
}

ListFileContent read_list_text(std::string_view text) {
    ListFileContent content;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        pos = end + 1;
        std::vector<std::string_view> fields;
        size_t start = 0;
        for (size_t bar = find_text(line, "||"); bar != not_found;
             bar = find_text(line, "||", start)) {
            fields.push_back(line.substr(start, bar - start));
            start = bar + 2;
        }
        fields.push_back(line.substr(start));
        if (fields.size() != 4) {
            if (!trim(line).empty()) {
                content.unreadable_lines.emplace_back(line);
            }
            continue;
        }
        ItemRowCells row;
        row[column_title] = std::string(fields[0]);
        row[column_item_id] = std::string(fields[1]);
        row[column_price] = std::string(fields[2]);
        row[column_address] = std::string(fields[3]);
        content.rows.push_back(std::move(row));
    }
    return content;
}

std::vector<ItemRowCells> parse_list_file(std::string_view text) {
    return read_list_text(text).rows;
}

ImportOutcome import_list(ItemList& list, const std::filesystem::path& file) {
    const auto text = read_file_bytes(file);
    if (!text) {
        return {ImportOutcome::Status::unreadable, 0, 0};
    }
    const ListFileContent content = read_list_text(*text);
    const int unreadable = static_cast<int>(content.unreadable_lines.size());
    if (content.rows.empty()) {
        return {ImportOutcome::Status::nothing_imported, 0, unreadable};
    }
    list.replace_rows(content.rows);
    return {ImportOutcome::Status::imported, static_cast<int>(content.rows.size()), unreadable};
}

bool write_list_file(const std::vector<ItemRowCells>& rows, const std::filesystem::path& file,
                     const std::vector<std::string>& kept_lines) {
    return replace_file_bytes(file, list_file_text(rows, kept_lines)).written();
}

ExportOutcome export_list(const ItemList& list, const std::filesystem::path& file) {
    const std::vector<ItemRowCells> rows = list.rows();
    if (rows.empty()) {
        return ExportOutcome::empty_list;
    }
    return write_list_file(rows, file) ? ExportOutcome::written : ExportOutcome::failed;
}

}  // namespace quorvane
