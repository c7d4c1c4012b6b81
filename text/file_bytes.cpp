#include "text/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/disk_flush.h"

namespace quorvane {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes a descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closes now; a failed close can mean lost data, so it is reported.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Makes the rename itself durable: the folder's entry is flushed too.
std::error_code sync_folder(const std::filesystem::path& folder) {
    Descriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        return last_error();
    }
    if (!flush_file(fd.get())) {
        return last_error();
    }
    return fd.close() ? std::error_code() : last_error();
}

// A new temporary in the file's folder, named after the file, this process
// and a counter; O_EXCL makes sure no other writer holds the same name, and
// a name left behind by a crash is skipped.
struct Temporary {
    std::filesystem::path path;
    int fd = -1;
};

Temporary create_temporary(const std::filesystem::path& file, mode_t mode, std::error_code& error) {
    static std::atomic<unsigned long> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path path = file;
        path += "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            return {std::move(path), fd};
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error = last_error();
    return {};
}

// The replaced file's permission bits go to the temporary, so a file the
// user kept private stays private.
bool copy_mode(const std::filesystem::path& file, int fd) {
    struct stat old_file {};
    if (::stat(file.c_str(), &old_file) != 0) {
        return errno == ENOENT;  // a new file keeps the temporary's mode
    }
    return ::fchmod(fd, old_file.st_mode & 07777) == 0;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& file,
                                           std::error_code& error) {
    error.clear();
    // Non-blocking, so a pipe in the file's place is refused instead of waited on.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        error = last_error();
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory
                                                             : std::errc::invalid_argument);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = last_error();
            return std::nullopt;
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& file) {
    std::error_code ignored;
    return read_file_bytes(file, ignored);
}

FileReplacement replace_file_bytes(const std::filesystem::path& file, const std::string& bytes,
                                   FileAccess access) {
    FileReplacement result;
    const bool shared = access == FileAccess::shared;
    Temporary temporary = create_temporary(file, shared ? 0644 : 0600, result.error);
    if (temporary.fd < 0) {
        return result;
    }
    Descriptor fd(temporary.fd);
    // The bytes reach the disk before the name does, so a power cut leaves
    // either the old file or the whole new one.
    const bool written = (shared ? copy_mode(file, fd.get()) : ::fchmod(fd.get(), 0600) == 0) &&
                         write_all(fd.get(), bytes) && flush_file(fd.get());
    if (!written) {
        result.error = last_error();
    }
    if (!fd.close() && written) {
        result.error = last_error();
    }
    std::error_code ignored;
    if (result.error) {
        std::filesystem::remove(temporary.path, ignored);
        return result;
    }
    if (::rename(temporary.path.c_str(), file.c_str()) != 0) {
        result.error = last_error();
        std::filesystem::remove(temporary.path, ignored);
        return result;
    }
    result.error = sync_folder(file.parent_path());
    result.status = result.error ? FileReplacement::Status::folder_not_flushed
                                 : FileReplacement::Status::replaced;
    return result;
}

}  // namespace quorvane
