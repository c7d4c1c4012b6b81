// libFuzzer target: any bytes as a list file. What is read is written back
// with the lines that were not rows, and read again: the same rows with the
// same ids, prices and addresses, and the same number of kept lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "itemlist/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ListFileContent content = read_list_text(text);
    const ListFileContent again =
        read_list_text(list_file_text(content.rows, content.unreadable_lines));
    if (again.rows.size() != content.rows.size() ||
        again.unreadable_lines.size() != content.unreadable_lines.size()) {
        __builtin_trap();
    }
    for (size_t i = 0; i < content.rows.size(); ++i) {
        for (const int column : {column_item_id, column_price, column_address}) {
            if (again.rows[i][column] != content.rows[i][column]) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
