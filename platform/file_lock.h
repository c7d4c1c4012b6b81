#pragma once

#include <sys/types.h>

#include <filesystem>

// Lock files: whoever holds the lock writes its process id into the file,
// so whoever finds it taken can say by whom; and a holder removes the file
// on release, so a taker checks that its file is still the one named.
namespace quorvane {

// flock(2) without blocking, tried again when a signal cuts it short:
// 0, or the errno that refused the lock (EWOULDBLOCK: someone holds it).
int try_flock(int fd, int operation);

// Replaces the file's text by this process's id; false with errno set.
bool write_lock_holder(int fd);

// The process id the file names; 0 when it names none.
pid_t read_lock_holder(int fd);

// Whether `fd` is still the file named `path`: a lock on a file its holder
// removed on release guards nothing.
bool still_named(int fd, const std::filesystem::path& path);

}  // namespace quorvane
