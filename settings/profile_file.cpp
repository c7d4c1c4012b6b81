#include "settings/profile_file.h"

#include <mutex>
#include <system_error>

#include "text/file_bytes.h"

namespace quorvane {
namespace {

// Writers read, edit and replace the whole file; one at a time.
std::mutex& profile_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The folder is created first: the settings live in options/ under the
// run folder, which a fresh installation does not have.
FileReplacement replace_file(const std::filesystem::path& file, const std::string& content) {
    if (file.has_parent_path()) {
        FileReplacement failed;
        std::filesystem::create_directories(file.parent_path(), failed.error);
        if (failed.error) {
            return failed;
        }
    }
    return replace_file_bytes(file, content);
}

}  // namespace

IniDocument read_profile(const std::filesystem::path& file) {
    std::lock_guard lock(profile_mutex());
    return IniDocument(read_file_bytes(file).value_or(std::string()));
}

FileReplacement write_profile_values(const std::filesystem::path& file,
                                     const std::vector<ProfileValue>& values) {
    std::lock_guard lock(profile_mutex());
    FileReplacement unreadable;
    const auto content = read_file_bytes(file, unreadable.error);
    if (!content && unreadable.error != std::errc::no_such_file_or_directory) {
        return unreadable;  // present but unreadable: never overwrite what we cannot keep
    }
    IniDocument document(content.value_or(std::string()));
    for (const ProfileValue& value : values) {
        document.set_value(value.section, value.key, value.value);
    }
    return replace_file(file, document.text());
}

}  // namespace quorvane
