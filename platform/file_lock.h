#pragma once

#include <sys/types.h>

// A lock file that names its holder: whoever holds the lock writes its
// process id into the file, so whoever finds it taken can say by whom.
namespace quorvane {

// flock(2) without blocking, tried again when a signal cuts it short:
// 0, or the errno that refused the lock (EWOULDBLOCK: someone holds it).
int try_flock(int fd, int operation);

// Replaces the file's text by this process's id; false with errno set.
bool write_lock_holder(int fd);

// The process id the file names; 0 when it names none.
pid_t read_lock_holder(int fd);

}  // namespace quorvane
