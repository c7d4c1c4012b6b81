/*
 * Picks the run folder and prepares it; the folder holds options/ with the settings and
 * credentials files, and the item list. process_run_dir_places collects the candidates from the
 * process. choose_run_dir takes the first of them that applies. prepare_run_dir creates options/
 * in the chosen folder, limiting to the owner any folder it creates.
 */
#include "settings/run_directory.h"

#include <cstdlib>
#include <system_error>

namespace quorvane {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives "", which is not an absolute path for choose_run_dir.
    return value ? value : "";
}

}  // namespace

RunDirPlaces process_run_dir_places(std::optional<std::filesystem::path> given) {
    std::error_code error;
    // /proc/self/exe links to the running program on Linux. If it cannot be read, the program
    // folder is left empty and is skipped.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return {std::move(given), error ? std::filesystem::path() : program.parent_path(),
            environment("XDG_DATA_HOME"), environment("HOME")};
}

std::filesystem::path choose_run_dir(const RunDirPlaces& places) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (places.given) {
        // A given path always wins and is made absolute against the current folder; absolute()
        // yields an empty path when it fails.
        return fs::absolute(*places.given, error).lexically_normal();
    }
    // The program's own folder is used only when it already contains options/.
    if (!places.program_folder.empty() &&
        fs::is_directory(options_folder(places.program_folder), error)) {
        return places.program_folder;
    }
    // XDG_DATA_HOME counts only when it is absolute. Otherwise HOME/.local/share is used, so
    // HOME=/home/u gives /home/u/.local/share/quorvane.
    const fs::path data_home = fs::path(places.xdg_data_home).is_absolute()
                                   ? fs::path(places.xdg_data_home)
                                   : fs::path(places.home) / ".local" / "share";
    return (data_home / "quorvane").lexically_normal();
}

bool prepare_run_dir(const std::filesystem::path& run_dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path options = options_folder(run_dir);
    // An existing options folder is accepted as it is, and its permissions are left unchanged.
    if (fs::is_directory(options, error)) {
        return true;
    }
    // A run directory made here is the user's alone: it holds the runs'
    // journals and the kept list.
    if (!fs::exists(run_dir, error)) {
        // Errors from these two calls are not checked; only whether options/ gets created decides
        // the result.
        fs::create_directories(run_dir, error);
        fs::permissions(run_dir, fs::perms::owner_all, fs::perm_options::replace, error);
    }
    // A false return, for example from a failed creation, refuses the run folder.
    if (!fs::create_directories(options, error)) {
        return false;
    }
    fs::permissions(options, fs::perms::owner_all, fs::perm_options::replace, error);
    return true;
}

std::filesystem::path options_folder(const std::filesystem::path& run_dir) {
    return run_dir / "options";
}

std::filesystem::path settings_file(const std::filesystem::path& run_dir) {
    return options_folder(run_dir) / "options.ini";
}

std::filesystem::path credentials_file(const std::filesystem::path& run_dir) {
    return options_folder(run_dir) / "credentials.txt";
}

std::filesystem::path item_list_file(const std::filesystem::path& run_dir) {
    return run_dir / "item_list.txt";
}

}  // namespace quorvane
