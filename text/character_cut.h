#pragma once

#include <cstddef>
#include <string_view>

// Texts bounded by what a person reads: characters, not bytes.
namespace quorvane {

// The first `characters` characters of a GBK text (all of it when it is
// shorter). A two-byte character counts as one and is never split; a lead
// byte with nothing after it counts as one.
std::string_view cut_to_characters(std::string_view gbk_text, size_t characters);

}  // namespace quorvane
