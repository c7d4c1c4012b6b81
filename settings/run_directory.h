#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The run directory: where the settings, the credentials and the default
// package path live, and the names of the files inside it. The window and
// the command line find the same one.
namespace quorvane {

struct RunDirPlaces {
    std::optional<std::filesystem::path> given;  // --run-dir
    std::filesystem::path program_folder;        // the executable's folder
    std::string xdg_data_home;                   // $XDG_DATA_HOME, may be empty
    std::string home;                            // $HOME
};

// The places of this process: `given`, the folder of the running
// executable, and $XDG_DATA_HOME and $HOME as they are set.
RunDirPlaces process_run_dir_places(std::optional<std::filesystem::path> given);

// --run-dir when given; else the program's folder when it holds options/
// (a portable copy, both executables side by side); else
// $XDG_DATA_HOME/quorvane, where a relative or empty $XDG_DATA_HOME means
// ~/.local/share. Always absolute.
std::filesystem::path choose_run_dir(const RunDirPlaces& places);

// Creates the folder (the user's alone when made here: it holds the runs'
// journals and the kept list) and its options/ folder (readable by the
// user alone, since it holds the credentials) when missing. False when it
// cannot.
bool prepare_run_dir(const std::filesystem::path& run_dir);

// The files inside a run directory.
std::filesystem::path options_folder(const std::filesystem::path& run_dir);
std::filesystem::path settings_file(const std::filesystem::path& run_dir);     // options.ini
std::filesystem::path credentials_file(const std::filesystem::path& run_dir);  // credentials.txt
// The item list as the window last held it, kept across starts.
std::filesystem::path item_list_file(const std::filesystem::path& run_dir);  // item_list.txt

}  // namespace quorvane
