#pragma once

#include <QString>
#include <array>
#include <optional>

#include "itemlist/input_mode.h"

// The seven items of the navigation bar and what choosing each one does
// to the window. An absent value leaves that part of the window unchanged.
namespace quorvane {

struct NavItemSpec {
    QString caption;
    QString icon;                           // resource path
    std::optional<int> page;                // index in the page control
    std::optional<QString> header_picture;  // resource path
    std::optional<QString> header_text;
    std::optional<QString> address_caption;
    std::optional<InputMode> mode;
};

constexpr int nav_item_count = 7;
constexpr int nav_exit_item = 7;
constexpr int nav_help_item = 6;
constexpr int nav_divider_after = 5;

// In the window's language.
std::array<NavItemSpec, nav_item_count> nav_items();

// The address box's placeholder per input mode; empty for no mode.
QString placeholder_for(InputMode mode);

// The page control's pages, in order.
enum Page { page_start = 0, page_collect = 1, page_configure = 2, page_help = 3 };

// The default header strip picture, shown from start-up on.
QString default_header_picture();

}  // namespace quorvane
