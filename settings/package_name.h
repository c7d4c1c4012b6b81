#pragma once

#include <vector>

#include "settings/collect_settings.h"

// Names of data packages. A package is its file and the picture folder
// beside it, named up to the first "." of the file name; a name is taken
// when either stands. No package ever replaces one written earlier unless
// the seller asked for exactly that file.
namespace quorvane {

// The path with "-<number>" before the first "." of the file name, so the
// picture folder follows: "shop.csv", 2 gives "shop-2.csv" with the folder
// "shop-2". A path without a base name is given back as it is.
OutputPath numbered_package_path(const OutputPath& path, int number);

// Whether the package file or its picture folder exists.
bool package_path_taken(const OutputPath& path);

// The first free name of the package's folder in the order the names are
// given out: the path itself, then "-2", "-3", ... Names that exist are
// skipped, so every package of a folder gets a name of its own.
OutputPath next_free_package_path(const OutputPath& path);

// How a front end names its packages: a default name stamped with the time
// of the run in the run directory, or the path the seller chose.
enum class PackageNaming { fresh_default, chosen };

// The path the next package goes to: with fresh_default a default name
// stamped `now` in `stem`'s folder, with chosen `stem` itself; in both
// cases the first free name from there.
OutputPath next_package_path(const OutputPath& stem, PackageNaming naming, const LocalTime& now);

}  // namespace quorvane
