#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// Whole-file reads and writes for the files the program keeps: settings,
// list files, data packages.
namespace quorvane {

// The file's bytes; nullopt when it is not a readable regular file.
std::optional<std::string> read_file_bytes(const std::filesystem::path& file);
// The same, with the reason in `error` when it gives nullopt.
std::optional<std::string> read_file_bytes(const std::filesystem::path& file,
                                           std::error_code& error);

// write(2) until every byte is out, retrying on interruption; false, with
// errno set, on a failure.
bool write_all(int fd, std::string_view bytes);

// How a replacement went.
struct FileReplacement {
    enum class Status {
        replaced,            // the new file is on the disk under its name
        folder_not_flushed,  // the new file is in place, but the folder's entry may not
                             // survive a power cut: a warning, not a failure
        failed,              // the old file, if any, is untouched
    };
    Status status = Status::failed;
    std::error_code error;  // why it failed, or why the folder was not flushed

    // The new bytes are in place under the file's name.
    bool written() const { return status != Status::failed; }
};

// Who may read a file the program writes: a shared one (a package, a list
// file the seller named) keeps the mode of the file it replaces, new ones
// get 0644 less the umask; a private one (a run's journal and note, the
// window's kept list) is always 0600.
enum class FileAccess { shared, private_to_user };

// Writes the bytes to a temporary file of a name of its own in the same
// folder (so writers never share one), gives it its mode, flushes it to the
// disk, renames it over `file` and flushes the folder, so a failure or a
// power cut never leaves half a file in place of the old one. The folder
// must exist.
FileReplacement replace_file_bytes(const std::filesystem::path& file, const std::string& bytes,
                                   FileAccess access = FileAccess::shared);

}  // namespace quorvane
