/*
 * Writes item rows to an xlsx workbook with libxlsxwriter: a header row, then each row's title,
 * price and address as text cells converted from GBK to UTF-8. Writing stops at the first cell
 * that fails, and a failed write removes the file.
 */
#include "itemlist/list_sheet.h"

#include <xlsxwriter.h>

#include <array>
#include <string>

#include "text/gbk_conversion.h"

namespace quorvane {

std::filesystem::path list_sheet_path(const std::filesystem::path& run_dir) {
    return run_dir / "temp.xlsx";
}

bool write_list_sheet(const std::vector<ItemRowCells>& rows, const std::filesystem::path& file) {
    lxw_workbook* workbook = workbook_new(file.c_str());
    if (workbook == nullptr) {
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* text = workbook_add_format(workbook);
    // Format index 49 is the built-in text format, so the cell values are not reinterpreted as
    // numbers.
    format_set_num_format_index(text, 49);  // the built-in "@": text
    bool written = sheet != nullptr && text != nullptr;
    auto write_row = [&](lxw_row_t row, const std::array<std::string, 3>& cells) {
        for (lxw_col_t column = 0; column < 3 && written; ++column) {
            const std::string utf8 = gbk_to_utf8(cells[column]);
            // xlsx strings are UTF-8, hence the conversion of each GBK cell before it is written.
            written = worksheet_write_string(sheet, row, column, utf8.c_str(), text) ==
                      LXW_NO_ERROR;
        }
    };
    write_row(0, {gbk("宝贝名称"), gbk("宝贝价格"), gbk("宝贝地址")});
    for (size_t r = 0; r < rows.size() && written; ++r) {
        const ItemRowCells& cells = rows[r];
        write_row(static_cast<lxw_row_t>(r + 1),
                  {cells[column_title], cells[column_price], cells[column_address]});
    }
    // Closing writes the file; it also frees the workbook after a failed cell.
    const bool closed = workbook_close(workbook) == LXW_NO_ERROR;
    if (!written) {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing; the result is false either
        // way.
        std::filesystem::remove(file, error);
    }
    // A close that fails after every cell was written also reports false, and that file is not
    // removed.
    return written && closed;
}

}  // namespace quorvane
