/*
 * choose_run_dir picks the run directory in order of precedence and always returns an absolute
 * path; prepare_run_dir then makes sure its options folder exists.
 */
#include "app/run_directory.h"

#include <system_error>

namespace quorvane {

std::filesystem::path choose_run_dir(const RunDirPlaces& places) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (places.given) {
        // A given path is made absolute against the current folder and normalized.
        return fs::absolute(*places.given, error).lexically_normal();
    }
    // A portable copy is known only by an options folder beside the executable; an empty program
    // folder skips this test.
    if (!places.program_folder.empty() && fs::is_directory(places.program_folder / "options", error)) {
        return places.program_folder;
    }
    // E.g. an XDG_DATA_HOME of "data" is relative, so the result is $HOME/.local/share/quorvane.
    const fs::path data_home = fs::path(places.xdg_data_home).is_absolute()
                                   ? fs::path(places.xdg_data_home)
                                   : fs::path(places.home) / ".local" / "share";
    return (data_home / "quorvane").lexically_normal();
}

bool prepare_run_dir(const std::filesystem::path& run_dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path options = run_dir / "options";
    // An existing options folder is accepted as it is, its permissions left unchanged.
    if (fs::is_directory(options, error)) {
        return true;
    }
    if (!fs::create_directories(options, error)) {
        return false;
    }
    // Only a folder created here gets owner-only permissions: read, write and search for the
    // owner, nothing for others.
    fs::permissions(options, fs::perms::owner_all, fs::perm_options::replace, error);
    return true;
}

}  // namespace quorvane
