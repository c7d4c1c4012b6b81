/*
 * Classifies file names found in a picture folder as main pictures, partial writes in progress, or
 * other names. It also builds those names and pulls the main-picture keys out of a package row's
 * text.
 */
#include "collect/pictures/picture_name.h"

#include <algorithm>
#include <cctype>

namespace quorvane {
namespace {

constexpr size_t key_length = 32;
constexpr std::string_view main_extension = ".tbi";
constexpr std::string_view partial_mark = ".part";

bool lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

bool partial_name(std::string_view file_name) {
    const size_t mark = file_name.rfind(partial_mark);
    // mark == 0 rejects a name that is only the mark and its tail, with no file name before it.
    if (mark == std::string_view::npos || mark == 0) {
        return false;
    }
    const std::string_view tail = file_name.substr(mark + partial_mark.size());
    const size_t dash = tail.find('-');
    // Example: "a.tbi.part12-3" is partial, while "a.tbi.part12-" and "a.part-3" are not, because
    // each side of the dash needs at least one digit.
    return dash != std::string_view::npos && digits(tail.substr(0, dash)) &&
           digits(tail.substr(dash + 1));
}

}  // namespace

PictureName PictureName::of(std::string_view file_name) {
    // Partial is tested first, so "<key>.tbi.part1-2" counts as partial, not main.
    if (partial_name(file_name)) {
        return {Kind::partial, {}};
    }
    // Upper-case hexadecimal digits make a name other.
    if (file_name.size() == key_length + main_extension.size() &&
        file_name.substr(key_length) == main_extension &&
        std::all_of(file_name.begin(), file_name.begin() + key_length, lower_hex)) {
        return {Kind::main, std::string(file_name.substr(0, key_length))};
    }
    return {};
}

std::string PictureName::main(std::string_view key) {
    return std::string(key) + std::string(main_extension);
}

std::string PictureName::partial(std::string_view file_name, int64_t process, uint64_t serial) {
    return std::string(file_name) + std::string(partial_mark) + std::to_string(process) + "-" +
           std::to_string(serial);
}

std::set<std::string> main_picture_keys(std::string_view package_row) {
    std::set<std::string> keys;
    size_t run = 0;
    for (size_t i = 0; i < package_row.size(); ++i) {
        if (std::isxdigit(static_cast<unsigned char>(package_row[i]))) {
            ++run;
        } else {
            // Only a run of exactly 32 hexadecimal digits ended by ':' is a key. isxdigit admits
            // upper-case digits here, and longer runs or runs ended by another character are
            // ignored.
            if (package_row[i] == ':' && run == key_length) {
                keys.emplace(package_row.substr(i - key_length, key_length));
            }
            run = 0;
        }
    }
    return keys;
}

}  // namespace quorvane
