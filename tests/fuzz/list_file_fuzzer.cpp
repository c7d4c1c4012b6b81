// libFuzzer target: any bytes as a list file; what is read is written and
// read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "itemlist/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto rows = quorvane::parse_list_file(text);
    const auto again = quorvane::parse_list_file(quorvane::list_file_text(rows));
    if (again.size() != rows.size()) {
        __builtin_trap();
    }
    return 0;
}
