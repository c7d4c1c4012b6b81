/*
 * Claims a hold on a list file so an open window cannot keep it while a command changes it. The
 * claim's three outcomes become a ListUse: a hold, a refusal, or neither after a warning.
 */
#include "cli/list_use.h"

#include <iostream>

#include "text/file_error.h"
#include "text/gbk_conversion.h"

namespace quorvane::cli {

ListUse use_list_file(const std::filesystem::path& file, const std::string& named_as,
                      const std::string& command_prefix) {
    ListHold::Claim claim = ListHold::use(file);
    ListUse use;
    switch (claim.state) {
        case ListHold::Claim::State::claimed:
            use.hold = std::move(claim.hold);
            break;
        case ListHold::Claim::State::held:
            // The holder's process number is shown only when it is positive.
            use.refusal = named_as + " is the item list of an open Quorvane window" +
                          (claim.holder > 0 ? " (process " + std::to_string(claim.holder) + ")"
                                            : std::string());
            break;
        case ListHold::Claim::State::not_made:
            // The command goes on with neither hold nor refusal, so nothing keeps a window from
            // taking the file.
            std::cerr << command_prefix << "warning: cannot hold the list file ("
                      << gbk_to_utf8(file_error_text(claim.error))
                      << "); a window opened meanwhile is not kept from it\n";
            break;
    }
    return use;
}

}  // namespace quorvane::cli
