#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "itemlist/list_hold.h"

namespace quorvane::cli {

// A command's hold on the list file it reads and changes, kept for the
// command's life so that no window starts keeping that file meanwhile; or
// why the command must leave the file alone: an open window keeps it, and
// would undo the command's change at its next own.
struct ListUse {
    std::optional<ListHold> hold;
    std::string refusal;  // not empty: the window's list, named as `named_as` says
};

// `named_as` names the file in the refusal ("--list /d/item_list.txt").
// When no hold can be made beside the file the command goes on without
// one, after a warning after `command_prefix`.
ListUse use_list_file(const std::filesystem::path& file, const std::string& named_as,
                      const std::string& command_prefix);

}  // namespace quorvane::cli
