#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "text/file_error.h"

// A window's claim on the list file it keeps, for as long as it runs: it
// rewrites that file whole after every change, so a command that changed
// the file meanwhile would be undone. Commands that use a list file hold it
// too, shared among them, so no window claims a file they are changing;
// and a window that cannot claim its file leaves it alone. Distinct from
// the short ListFileLock of each read-modify-write.
//
// The hold is a flock on "<list>.hold" (0600): exclusive for the window,
// with its process id in the file, shared for commands. Whoever releases
// it with no one else holding it removes the file; a claimer that then
// finds its file removed starts again on the new one.
namespace quorvane {

class ListHold {
public:
    struct Claim;
    // The window's hold: refused while a window or a command holds it.
    static Claim keep(const std::filesystem::path& list_file);
    // A command's hold: refused only while a window holds it.
    static Claim use(const std::filesystem::path& list_file);

    static std::filesystem::path hold_path(const std::filesystem::path& list_file);

    ListHold(ListHold&& other) noexcept;
    ListHold& operator=(ListHold&& other) noexcept;
    ListHold(const ListHold&) = delete;
    ListHold& operator=(const ListHold&) = delete;
    ~ListHold();

private:
    static Claim take(const std::filesystem::path& list_file, bool window);
    void release();
    ListHold(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_ = -1;
};

struct ListHold::Claim {
    enum class State { claimed, held, not_made } state = State::not_made;
    std::optional<ListHold> hold;  // claimed
    pid_t holder = 0;              // held: the holding window's process; 0 when not known
    FileError error;               // not_made: the hold file's failure
};

}  // namespace quorvane
