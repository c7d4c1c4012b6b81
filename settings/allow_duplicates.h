#pragma once

#include "settings/ini_document.h"

// Whether an item already in the list may be listed and collected again.
namespace quorvane {

// allow_duplicates in the [COLLECT] section of options.ini: "真" lists and
// collects an item id as often as it is added; "假", the default (also for
// a missing key or any other text), keeps each item id once.
bool load_allow_duplicates(const IniDocument& options);

}  // namespace quorvane
