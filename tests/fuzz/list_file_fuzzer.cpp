// libFuzzer target: any bytes as a list file. What is read is written back
// with the lines that were not rows, and read again: the same rows with the
// same ids, prices and addresses, and the same number of kept lines. The
// changes made in place (rows appended, finished rows removed) touch only
// the rows they name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "itemlist/list_file.h"

namespace {

using namespace quorvane;

bool same_fields(const ItemRowCells& a, const ItemRowCells& b) {
    for (const int column : {column_item_id, column_price, column_address}) {
        if (a[column] != b[column]) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ListFileContent content = read_list_text(text);
    const ListFileContent again =
        read_list_text(list_file_text(content.rows, content.unreadable_lines));
    if (again.rows.size() != content.rows.size() ||
        again.unreadable_lines.size() != content.unreadable_lines.size()) {
        __builtin_trap();
    }
    for (size_t i = 0; i < content.rows.size(); ++i) {
        if (!same_fields(again.rows[i], content.rows[i])) {
            __builtin_trap();
        }
    }

    // The file's rows appended to it: each twice, the other lines as before.
    const ListFileContent doubled = read_list_text(appended_list_text(text, content.rows));
    if (doubled.rows.size() != 2 * content.rows.size() ||
        doubled.unreadable_lines.size() != content.unreadable_lines.size()) {
        __builtin_trap();
    }
    for (size_t i = 0; i < content.rows.size(); ++i) {
        if (!same_fields(doubled.rows[content.rows.size() + i], content.rows[i])) {
            __builtin_trap();
        }
    }

    // Every row finished but the last: that row and the other lines stay.
    std::vector<std::string> finished;
    for (size_t i = 0; i + 1 < content.rows.size(); ++i) {
        finished.push_back(content.rows[i][column_item_id]);
    }
    const ListFileContent left = read_list_text(list_text_without(text, finished));
    if (left.unreadable_lines.size() != content.unreadable_lines.size() ||
        left.rows.size() != (content.rows.empty() ? 0 : 1) ||
        (!left.rows.empty() && !same_fields(left.rows[0], content.rows.back()))) {
        __builtin_trap();
    }
    return 0;
}
