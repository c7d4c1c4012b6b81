/*
 * Chooses where the single-instance lock and socket go: the runtime directory if it is an absolute
 * folder of the user with mode exactly 0700, else the run directory if the user owns it and others
 * cannot write to it. Both names come from a hash of the run directory, so processes for one run
 * directory meet at the same paths.
 */
#include "platform/instance_place.h"

#include <sys/stat.h>
#include <sys/un.h>

#include <openssl/evp.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The folder's owner and mode; false when it is no folder.
bool folder_status(const fs::path& folder, struct stat& status) {
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool private_runtime_dir(const fs::path& folder, uid_t user) {
    struct stat status {};
    return folder.is_absolute() && folder_status(folder, status) && status.st_uid == user &&
           (status.st_mode & 0777) == 0700;
}

bool own_run_dir(const fs::path& folder, uid_t user) {
    struct stat status {};
    // Only the others-write bit matters; a group-writable folder passes.
    return folder_status(folder, status) && status.st_uid == user &&
           (status.st_mode & S_IWOTH) == 0;
}

// Short, so that a deep run directory still leaves room for the socket.
std::string hashed_name(const fs::path& run_dir) {
    std::error_code error;
    // Resolving the path lets differently spelled paths to one run directory hash alike; on
    // failure the path is hashed as given.
    const fs::path canonical = fs::weakly_canonical(run_dir, error);
    const std::string& name = (error ? run_dir : canonical).native();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(name.data(), name.size(), digest, &length, EVP_sha1(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string text = "qv-";
    // Eight digest bytes give 16 hex digits: "qv-" plus 16 characters, so the socket file name is
    // 24 bytes.
    for (unsigned int i = 0; i < 8 && i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

}  // namespace

// The socket address's path field, less the leading and ending zero bytes
// the local server keeps room for on Linux.
std::size_t longest_socket_path() { return sizeof(sockaddr_un::sun_path) - 2; }

InstancePlace choose_instance_place(const InstanceFolders& folders) {
    InstancePlace place;
    fs::path folder;
    if (!folders.runtime_dir.empty()) {
        if (private_runtime_dir(folders.runtime_dir, folders.user)) {
            folder = folders.runtime_dir;
        } else {
            // This note survives if the run directory is then used; if that fails too, the skip
            // note replaces it.
            place.note = "$XDG_RUNTIME_DIR " + folders.runtime_dir +
                         " is not a folder of this user's alone (mode 0700); the run directory"
                         " holds the single-instance lock";
        }
    }
    if (folder.empty()) {
        if (!own_run_dir(folders.run_dir, folders.user)) {
            place.note = "single instance skipped: " + folders.run_dir.string() +
                         " is not this user's, or others can write to it";
            return place;
        }
        folder = folders.run_dir;
    }
    const std::string name = hashed_name(folders.run_dir);
    const fs::path socket = folder / (name + ".sock");
    // On Linux sun_path is 108 bytes, so paths over 106 bytes skip single instance.
    if (socket.native().size() > longest_socket_path()) {
        place.note = "single instance skipped: the socket path " + socket.string() +
                     " is longer than " + std::to_string(longest_socket_path()) + " bytes";
        return place;
    }
    place.lock = folder / (name + ".lock");
    place.socket = socket;
    return place;
}

}  // namespace quorvane
