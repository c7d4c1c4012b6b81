#pragma once

#include <filesystem>
#include <vector>

#include "itemlist/item_list.h"

// "用表格程序打开": the list as a spreadsheet file the desktop's
// default program opens. Row 1 holds the headers "宝贝名称", "宝贝价格" and
// "宝贝地址"; each list row follows with its title, price and item address
// (the id is left out). Every cell is text-formatted, so prices such as
// "128.00" and addresses stay exactly as the list shows them.
namespace quorvane {

// run_dir + "/temp.xlsx": every export overwrites it.
std::filesystem::path list_sheet_path(const std::filesystem::path& run_dir);

// False when the file could not be written (the folder is missing, the
// disk is full, a cell is longer than a sheet allows).
bool write_list_sheet(const std::vector<ItemRowCells>& rows, const std::filesystem::path& file);

}  // namespace quorvane
