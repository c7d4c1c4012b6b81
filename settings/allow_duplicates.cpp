#include "settings/allow_duplicates.h"

#include "settings/profile_file.h"
#include "text/gbk_conversion.h"
#include "text/gbk_search.h"

namespace quorvane {

bool load_allow_duplicates(const std::filesystem::path& options_file) {
    static const std::string on = gbk("真");
    return trim(read_profile_text(options_file, "COLLECT", "allow_duplicates")) == on;
}

}  // namespace quorvane
