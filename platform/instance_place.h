#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

// Where the single-instance lock and socket live: only in a folder no other
// local user can write to, so no one else can take their names first.
namespace quorvane {

struct InstanceFolders {
    std::string runtime_dir;  // $XDG_RUNTIME_DIR, may be empty
    std::filesystem::path run_dir;
    uid_t user = 0;  // the user the folders must belong to
};

struct InstancePlace {
    std::filesystem::path lock;  // both empty: single instance is skipped
    std::filesystem::path socket;
    std::string note;  // for the log: a folder passed over, or why it is skipped
};

// The longest socket path the local socket takes, in bytes.
std::size_t longest_socket_path();

// $XDG_RUNTIME_DIR when it is a folder of `user` with mode 0700; else the
// run directory when `user` owns it and others cannot write to it. The
// names are a short hash of the run directory. Skipped when neither folder
// serves or the socket's path would be longer than a socket path can be.
InstancePlace choose_instance_place(const InstanceFolders& folders);

}  // namespace quorvane
