#pragma once

#include <string>
#include <string_view>

// How UTF-8 text fits a terminal's line: the columns it takes and the
// terminal's width.
namespace quorvane::cli {

// The display columns of `utf8`: East Asian wide and full-width characters
// take two, combining marks and control characters none, a byte that is
// not UTF-8 one (the terminal shows it as one replacement character).
int display_columns(std::string_view utf8);

// The whole characters of `utf8` that fit in `columns`, control characters
// left out: a line that never wraps.
std::string cut_to_columns(std::string_view utf8, int columns);

// The width of the terminal at `fd`, else COLUMNS, else 80.
int terminal_columns(int fd);

}  // namespace quorvane::cli
