/*
 * Finds a package path that neither an existing file nor a picture folder occupies, by inserting
 * "-2", "-3" and so on before the first dot of the file name. Paths are GBK text and are converted
 * to UTF-8 before the file system is asked.
 */
#include "settings/package_name.h"

#include <filesystem>

#include "text/gbk_conversion.h"

namespace quorvane {

OutputPath numbered_package_path(const OutputPath& path, int number) {
    if (path.base_name.empty()) {
        return path;
    }
    // The file name starts with the base name; its first "." follows it.
    const std::string rest = path.path.substr(path.folder.size() + path.base_name.size());
    return split_output_path(path.folder + path.base_name + "-" + std::to_string(number) + rest);
}

bool package_path_taken(const OutputPath& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // exists() with an error code returns false on failure, so a name that cannot be checked
    // counts as free.
    const bool file = fs::exists(fs::path(gbk_to_utf8(path.path)), error);
    const bool folder = !path.base_name.empty() &&
                        fs::exists(fs::path(gbk_to_utf8(path.folder + path.base_name)), error);
    return file || folder;
}

OutputPath next_free_package_path(const OutputPath& path) {
    if (path.base_name.empty() || !package_path_taken(path)) {
        return path;
    }
    // There is no upper bound; the loop stops at the first number whose file and folder are both
    // absent.
    for (int number = 2;; ++number) {
        OutputPath numbered = numbered_package_path(path, number);
        if (!package_path_taken(numbered)) {
            return numbered;
        }
    }
}

OutputPath next_package_path(const OutputPath& stem, PackageNaming naming, const LocalTime& now) {
    // fresh_default uses only the stem's folder, and its file name is replaced by a new time
    // stamp.
    return next_free_package_path(
        naming == PackageNaming::fresh_default ? default_output_path(stem.folder, now) : stem);
}

}  // namespace quorvane
