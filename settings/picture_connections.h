#pragma once

#include "settings/ini_document.h"

// How many picture transfers each collection worker runs at once.
namespace quorvane {

constexpr int default_picture_connections = 4;
constexpr int max_picture_connections = 16;

// picture_connections in the [COLLECT] section of options.ini. A missing
// key, or a value that is not a whole number from 1 up, gives the default;
// values above the maximum, however many digits they have, give the
// maximum. 1 fetches every picture one after another.
int load_picture_connections(const IniDocument& options);

}  // namespace quorvane
