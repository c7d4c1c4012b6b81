#include "settings/one_processor.h"

#include "settings/profile_file.h"
#include "text/gbk_conversion.h"
#include "text/gbk_search.h"

namespace quorvane {

bool load_one_processor(const std::filesystem::path& options_file) {
    static const std::string off = gbk("假");
    return trim(read_profile_text(options_file, "COLLECT", "one_processor")) != off;
}

}  // namespace quorvane
