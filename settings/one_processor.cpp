/*
 * Reads the [COLLECT] one_processor flag: any trimmed value other than the GBK "假" counts as on.
 */
#include "settings/one_processor.h"

#include "text/gbk_conversion.h"
#include "text/gbk_search.h"

namespace quorvane {

bool load_one_processor(const IniDocument& options) {
    static const std::string off = gbk("假");
    return trim(options.value_or("COLLECT", "one_processor")) != off;
}

}  // namespace quorvane
