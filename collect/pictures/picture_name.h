#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

// The names a run gives the files of a package's picture folder, and what
// a name found there says: a main or sale-property picture is
// "<32 hexadecimal digits>.tbi", named in its package row as
// "<32 digits>:"; a picture being written is "<name>.part<process>-<serial>".
namespace quorvane {

struct PictureName {
    enum class Kind { main, partial, other };
    Kind kind = Kind::other;
    std::string key;  // a main picture's 32 digits

    static PictureName of(std::string_view file_name);
    // "<key>.tbi"
    static std::string main(std::string_view key);
    // The temporary name `file_name` has while this process writes it.
    static std::string partial(std::string_view file_name, int64_t process, uint64_t serial);
};

// The keys of the main pictures a package row names.
std::set<std::string> main_picture_keys(std::string_view package_row);

}  // namespace quorvane
