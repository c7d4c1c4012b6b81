/*
 * Reserves names for a run's packages by creating an empty placeholder file, taking an exclusive
 * flock on it and then making the package's picture folder. The open descriptor lives in a
 * ReservationHold, so the lock lasts as long as the hold does. reserve_packages walks the numbered
 * names and skips any that are taken; on a hard failure it gives back every name it made through
 * release_package. hold_reservation locks an existing placeholder again, and release_package
 * removes an unwritten placeholder and folder only while each is empty. Names arrive in GBK and
 * are converted to UTF-8 before each system call.
 */
#include "collect/run/package_reservation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/file_lock.h"
#include "settings/package_name.h"
#include "text/file_error.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// reserved means this call made the name and holds it; taken means the name is in use, so the
// caller moves on to the next number; failed ends the whole reservation.
enum class Taken { reserved, taken, failed };

struct Attempt {
    Taken taken = Taken::failed;
    std::string error;  // failed: the name and why (GBK)
    // Owns a locked descriptor only when `taken` is reserved; otherwise it stays empty and closes
    // nothing.
    ReservationHold hold;
};

// Turns an errno value into the shared file error text, naming the path it concerns.
std::string failure(const fs::path& path, int error) {
    return file_error_text({path, std::error_code(error, std::generic_category())});
}

// The picture folder's path is the plain string join of the package's folder and base name,
// converted from GBK.
fs::path folder_of(const OutputPath& package) {
    return fs::path(gbk_to_utf8(package.folder + package.base_name));
}

// The placeholder first: a name another run reserves meanwhile fails here,
// so two runs never hold one name. A replacement takes a package that
// stands there, never a placeholder a live run holds.
Attempt reserve(const OutputPath& package, bool replace) {
    const fs::path file(gbk_to_utf8(package.path));
    // Without replacement, O_EXCL makes the open fail with EEXIST when anything already stands at
    // the name. With replacement, an existing package file is opened as it is, because there is no
    // O_TRUNC. O_NOFOLLOW refuses a symlink at the final component.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? 0 : O_EXCL);
    const int fd = ::open(file.c_str(), flags, 0644);
    if (fd < 0) {
        // EEXIST is a name in use rather than an error, so the caller tries the next number.
        return errno == EEXIST ? Attempt{Taken::taken, {}, {}}
                               : Attempt{Taken::failed, failure(file, errno), {}};
    }
    // Taking the descriptor at once means every early return below closes it.
    ReservationHold hold(fd);
    // EWOULDBLOCK means another run's hold already locks the file. Any other nonzero result is
    // reported as a failure.
    if (const int refused = try_flock(fd, LOCK_EX); refused != 0) {
        // Held by a run that took the name first: it is that run's now.
        return refused == EWOULDBLOCK ? Attempt{Taken::taken, {}, {}}
                                      : Attempt{Taken::failed, failure(file, refused), {}};
    }
    const fs::path folder = folder_of(package);
    // mkdir succeeds only for a new folder, so a fresh reservation owns both the file and the
    // folder.
    if (::mkdir(folder.c_str(), 0755) == 0) {
        return {Taken::reserved, {}, std::move(hold)};
    }
    const int error = errno;
    struct stat status {};
    // When replacing, an existing real directory is accepted as the package's own; lstat keeps a
    // symlink to a directory from counting.
    if (replace && error == EEXIST && ::lstat(folder.c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
        return {Taken::reserved, {}, std::move(hold)};  // the replaced package's own folder
    }
    // Only a placeholder this call created is unlinked. In replace mode the file may be the
    // existing package, so it is left in place.
    if (!replace) {
        ::unlink(file.c_str());
    }
    // A folder that already exists makes the whole name count as taken, even when the file name
    // was free.
    return error == EEXIST ? Attempt{Taken::taken, {}, {}}
                           : Attempt{Taken::failed, failure(folder, error), {}};
}

}  // namespace

ReservedPackages reserve_packages(const OutputPath& output, int count, bool replace_output) {
    ReservedPackages reserved;
    // No names can be formed without a base name; the error text is the output path itself.
    if (output.base_name.empty()) {
        reserved.error = output.path;
        return reserved;
    }
    // A count of zero or less still reserves one package.
    const int wanted = std::max(count, 1);
    // The number keeps rising until enough names are held. For example, with -1 and -2 taken and a
    // count of 2, the run gets -3 and -4.
    for (int number = 1; static_cast<int>(reserved.packages.size()) < wanted; ++number) {
        // Only a lone package uses the unnumbered output path, and only that one may replace what
        // stands there.
        const bool own_path = wanted == 1 && number == 1;
        OutputPath package = own_path ? output : numbered_package_path(output, number);
        Attempt attempt = reserve(package, own_path && replace_output);
        if (attempt.taken == Taken::failed) {
            // Gives back the names this call made, so a failure leaves none reserved. Their holds
            // close when `reserved` is destroyed on return.
            for (const OutputPath& made : reserved.packages) {
                release_package(made);
            }
            return {{}, {}, attempt.error};
        }
        if (attempt.taken == Taken::reserved) {
            reserved.packages.push_back(std::move(package));
            reserved.holds.push_back(std::move(attempt.hold));
        }
    }
    return reserved;
}

// Moving leaves the source at -1, so exactly one hold closes the descriptor.
ReservationHold::ReservationHold(ReservationHold&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

// Closes any descriptor this hold already owns before taking the other's; self-assignment changes
// nothing.
ReservationHold& ReservationHold::operator=(ReservationHold&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Closing the descriptor also drops its flock, which frees the name for other runs.
ReservationHold::~ReservationHold() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

ReservationHold hold_reservation(const OutputPath& package) {
    const fs::path file(gbk_to_utf8(package.path));
    // Opens without O_CREAT, so a missing placeholder gives an empty hold instead of a new file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return {};
    }
    ReservationHold hold(fd);
    // When the lock is refused, the local hold is destroyed, which closes the descriptor.
    return try_flock(fd, LOCK_EX) == 0 ? std::move(hold) : ReservationHold();
}

void release_package(const OutputPath& package) {
    const fs::path file(gbk_to_utf8(package.path));
    struct stat status {};
    // Unlinks only an empty regular file. A package already written there has a nonzero size and
    // stays, and lstat keeps a symlink from counting.
    if (::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) {
        ::unlink(file.c_str());
    }
    ::rmdir(folder_of(package).c_str());  // only while empty
}

}  // namespace quorvane
