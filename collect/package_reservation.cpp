/*
 * Claims output names for a run's packages before anything is written. Each name gets an empty
 * placeholder file plus its picture folder, and release_package undoes whatever is still empty.
 * reserve_packages walks numbered names from 1 upward, passing over taken ones, until it holds
 * enough. Any other failure releases what it made and returns only the error text.
 */
#include "collect/package_reservation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "settings/package_name.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

enum class Taken { reserved, taken, failed };

struct Attempt {
    Taken taken = Taken::failed;
    std::string error;  // failed: the name and why (GBK)
};

std::string failure(const std::string& gbk_path, int error) {
    return gbk_path + gbk("（") + utf8_to_gbk(std::generic_category().message(error)) + gbk("）");
}

fs::path folder_of(const OutputPath& package) {
    return fs::path(gbk_to_utf8(package.folder + package.base_name));
}

// The placeholder first: a name another run reserves meanwhile fails here,
// so two runs never hold one name.
Attempt reserve(const OutputPath& package, bool replace) {
    const fs::path file(gbk_to_utf8(package.path));
    // Without replace, O_EXCL makes an existing file fail with EEXIST, which marks the name as
    // taken. O_NOFOLLOW refuses a symbolic link at the path.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? 0 : O_EXCL);
    const int fd = ::open(file.c_str(), flags, 0644);
    if (fd < 0) {
        return errno == EEXIST ? Attempt{Taken::taken, {}}
                               : Attempt{Taken::failed, failure(package.path, errno)};
    }
    ::close(fd);
    const fs::path folder = folder_of(package);
    if (::mkdir(folder.c_str(), 0755) == 0) {
        return {Taken::reserved, {}};
    }
    const int error = errno;
    struct stat status {};
    // Replacing accepts a folder that is already there only when lstat shows a real directory, not
    // a link to one.
    if (replace && error == EEXIST && ::lstat(folder.c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
        return {Taken::reserved, {}};  // the replaced package's own folder
    }
    // Without replace the placeholder was created by this call, so it goes when its folder cannot
    // be made. A replaced file is left as it stood.
    if (!replace) {
        ::unlink(file.c_str());
    }
    // A folder that exists already means another run holds the name, so the caller moves on to the
    // next number.
    return error == EEXIST
               ? Attempt{Taken::taken, {}}
               : Attempt{Taken::failed, failure(package.folder + package.base_name, error)};
}

}  // namespace

ReservedPackages reserve_packages(const OutputPath& output, int count, bool replace_output) {
    ReservedPackages reserved;
    if (output.base_name.empty()) {
        reserved.error = output.path;
        return reserved;
    }
    // A count of 0 still reserves one package.
    const int wanted = std::max(count, 1);
    // Numbers keep rising past taken names: wanting 2 with name 2 taken reserves names 1 and 3.
    for (int number = 1; static_cast<int>(reserved.packages.size()) < wanted; ++number) {
        // Only a lone package keeps the output's own name, and only that one may replace an
        // existing file.
        const bool own_path = wanted == 1 && number == 1;
        OutputPath package = own_path ? output : numbered_package_path(output, number);
        const Attempt attempt = reserve(package, own_path && replace_output);
        if (attempt.taken == Taken::failed) {
            for (const OutputPath& made : reserved.packages) {
                release_package(made);
            }
            return {{}, attempt.error};
        }
        if (attempt.taken == Taken::reserved) {
            reserved.packages.push_back(std::move(package));
        }
    }
    return reserved;
}

void release_package(const OutputPath& package) {
    const fs::path file(gbk_to_utf8(package.path));
    struct stat status {};
    // Only an empty regular file is removed, so a package already written stays in place.
    if (::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) {
        ::unlink(file.c_str());
    }
    ::rmdir(folder_of(package).c_str());  // only while empty
}

}  // namespace quorvane
