#pragma once

#include "settings/ini_document.h"

// Whether start-up confines the program to its first processor.
namespace quorvane {

// one_processor in the [COLLECT] section of options.ini. "真", the
// default (also for a missing key or any other text), confines the window
// and every thread started after it, the workers and the crawler among
// them, to the first processor; "假" lets them use every processor.
bool load_one_processor(const IniDocument& options);

}  // namespace quorvane
