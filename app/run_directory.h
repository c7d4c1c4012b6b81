#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Where options/options.ini, options/credentials.txt and the default
// package path live.
namespace quorvane {

struct RunDirPlaces {
    std::optional<std::filesystem::path> given;  // --run-dir
    std::filesystem::path program_folder;        // the executable's folder
    std::string xdg_data_home;                   // $XDG_DATA_HOME, may be empty
    std::string home;                            // $HOME
};

// --run-dir when given; else the program's folder when it holds options/
// (a portable copy); else $XDG_DATA_HOME/quorvane, where a relative or
// empty $XDG_DATA_HOME means ~/.local/share. Always absolute.
std::filesystem::path choose_run_dir(const RunDirPlaces& places);

// Creates the folder and its options/ folder (readable by the user alone,
// since it holds the credentials) when missing. False when it cannot.
bool prepare_run_dir(const std::filesystem::path& run_dir);

}  // namespace quorvane
