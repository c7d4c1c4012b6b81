/*
 * Reads the [COLLECT] allow_duplicates flag: true only when its trimmed value is exactly the GBK
 * text of "真".
 */
#include "settings/allow_duplicates.h"

#include "text/gbk_conversion.h"
#include "text/gbk_search.h"

namespace quorvane {

bool load_allow_duplicates(const IniDocument& options) {
    static const std::string on = gbk("真");
    return trim(options.value_or("COLLECT", "allow_duplicates")) == on;
}

}  // namespace quorvane
