// libFuzzer target: any bytes as an item answer, through the field
// transforms into a package row of either layout, which a strict CSV
// (RFC 4180) reader must read back with exactly the layout's fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "collect/package/data_package.h"
#include "collect/item/item_fields.h"
#include "xml/xml_document.h"

namespace {

// Fields of one CSV record ending in CR LF; -1 when it is not well formed
// or anything follows the record.
int csv_field_count(std::string_view row) {
    int fields = 1;
    size_t i = 0;
    while (true) {
        if (i < row.size() && row[i] == '"') {
            for (++i;; ++i) {
                if (i >= row.size()) {
                    return -1;
                }
                if (row[i] == '"') {
                    if (i + 1 < row.size() && row[i + 1] == '"') {
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                }
            }
        } else {
            while (i < row.size() && row[i] != ',' && row[i] != '\r' && row[i] != '\n' &&
                   row[i] != '"') {
                ++i;
            }
        }
        if (i < row.size() && row[i] == ',') {
            ++fields;
            ++i;
            continue;
        }
        return row.substr(i) == "\r\n" ? fields : -1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    quorvane::XmlDocument answer;
    answer.load(bytes);
    // The last byte chooses the page's options.
    const unsigned choice = size == 0 ? 0 : data[size - 1];
    quorvane::ItemOptions options;
    options.price_adjust = choice & 1;
    options.price_percent = "87.5";
    options.price_decimals = choice & 2 ? "2" : "";
    options.stock_uniform = choice & 4;
    options.layout_4x_selected = choice & 8;
    options.replace_from = {"\"", ",", "\r"};
    options.replace_to = {"\"\"", "\n", ""};
    quorvane::ItemRecord item;
    item.num_iid = "1";
    quorvane::read_basic_fields(answer, options, item);
    quorvane::read_descriptions(answer, options, item);
    item.picture_list = "a:1:0:|;";
    for (const int layout : {4, 5}) {
        const std::string row = quorvane::package_row(item, layout, "detail.example");
        if (csv_field_count(row) != (layout == 4 ? 46 : 48)) {
            __builtin_trap();
        }
    }
    return 0;
}
