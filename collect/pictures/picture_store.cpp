/*
 * Writes picture files whole and flushes their folder. write_picture_file converts the GBK path to
 * UTF-8 and creates the folder. It writes the bytes into a temporary file named from the process
 * id and a counter, closes that file and renames it over the target. On any failure it removes the
 * temporary file and returns the error as text. flush_picture_folder flushes the folder tree in
 * one call.
 */
#include "collect/pictures/picture_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "collect/pictures/picture_name.h"
#include "platform/disk_flush.h"
#include "text/file_bytes.h"
#include "text/file_error.h"
#include "text/gbk_conversion.h"

namespace quorvane {

namespace fs = std::filesystem;

std::optional<std::string> write_picture_file(const std::string& gbk_path,
                                              const std::string& bytes) {
    // This counter is shared by every thread of the process; with getpid it gives each write its
    // own temporary name.
    static std::atomic<uint64_t> serial{0};
    const fs::path path(gbk_to_utf8(gbk_path));
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        return file_error_text({path.parent_path(), error});
    }
    // Through a temporary file beside it, so the file is never seen
    // half-written, even when two workers write the same picture at once.
    const fs::path temporary =
        path.parent_path() / PictureName::partial(path.filename().string(), ::getpid(), ++serial);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return file_error_text(last_file_error(path));
    }
    std::optional<FileError> failure;
    if (!write_all(fd, bytes)) {
        failure = last_file_error(path);
    }
    // The close runs even after a failed write, so the descriptor is not left open, and the
    // write's failure is the one reported.
    if (::close(fd) != 0 && !failure) {  // a failed close can mean lost data
        failure = last_file_error(path);
    }
    if (!failure) {
        // The rename replaces any file of that name, so a reader sees either the old file or the
        // new one.
        fs::rename(temporary, path, error);
        if (error) {
            failure = FileError{path, error};
        }
    }
    if (failure) {
        // Removal errors are ignored, because the caller gets the write's own failure.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return file_error_text(*failure);
    }
    return std::nullopt;
}

std::optional<std::string> flush_picture_folder(const std::string& gbk_folder) {
    const fs::path folder(gbk_to_utf8(gbk_folder));
    if (const std::error_code error = flush_folder_tree(folder)) {
        return file_error_text({folder, error});
    }
    return std::nullopt;
}

}  // namespace quorvane
