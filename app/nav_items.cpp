/*
 * Builds the navigation bar's item table and the address box's hints, with each caption and hint
 * translated under the "NavItems" context. Each entry pairs a caption and an icon with what
 * choosing it sets in the window: the page index, the header strip picture, the header text, the
 * address caption and the input mode. Every picture path is made by picture() under one resource
 * prefix. placeholder_for gives the hint for each input mode.
 */
#include "app/nav_items.h"

#include <QCoreApplication>

namespace quorvane {
namespace {

// Joins the resource prefix and a file name, so picture("nav-help.svg") gives
// ":/quorvane/pictures/nav-help.svg".
QString picture(const char* name) { return QStringLiteral(":/quorvane/pictures/") + name; }

}  // namespace

QString default_header_picture() { return picture("strip-start.svg"); }

// Made at each call, in the language chosen at start.
std::array<NavItemSpec, nav_item_count> nav_items() {
    // Seven entries, matching nav_item_count; help is sixth and exit seventh, as nav_help_item and
    // nav_exit_item count from one. The three collect entries share page_collect and differ only
    // in picture, texts and mode. An empty QString() is a present value and clears the header
    // text, while nullopt leaves it as it is. The exit entry is all nullopt, so it changes nothing
    // in the window.
    return {{
        {QCoreApplication::translate("NavItems", "开始页面"), picture("nav-start.svg"), page_start,
         default_header_picture(), QString(), std::nullopt, std::nullopt},
        {QCoreApplication::translate("NavItems", "单个采集"), picture("nav-single.svg"),
         page_collect, picture("strip-single.svg"),
         QCoreApplication::translate(
             "NavItems",
             "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个"),
         QCoreApplication::translate("NavItems", "宝贝地址："), InputMode::single},
        {QCoreApplication::translate("NavItems", "列表采集"), picture("nav-category.svg"),
         page_collect, picture("strip-category.svg"),
         QCoreApplication::translate(
             "NavItems",
             "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集"),
         QCoreApplication::translate("NavItems", "列表地址："), InputMode::category},
        {QCoreApplication::translate("NavItems", "店铺采集"), picture("nav-shop.svg"), page_collect,
         picture("strip-shop.svg"),
         QCoreApplication::translate(
             "NavItems",
             "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集"),
         QCoreApplication::translate("NavItems", "店铺地址："), InputMode::shop},
        {QCoreApplication::translate("NavItems", "下载配置"), picture("nav-configure.svg"),
         page_configure, picture("strip-configure.svg"),
         QCoreApplication::translate("NavItems", "可以对采集的一些信息进行设置"), std::nullopt,
         std::nullopt},
        {QCoreApplication::translate("NavItems", "使用帮助"), picture("nav-help.svg"), page_help,
         picture("strip-help.svg"), QString(), std::nullopt, std::nullopt},
        {QCoreApplication::translate("NavItems", "退出系统"), picture("nav-exit.svg"), std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    }};
}

QString placeholder_for(InputMode mode) {
    switch (mode) {
        case InputMode::single:
            return QCoreApplication::translate("NavItems", "请输入宝贝地址");
        case InputMode::category:
            return QCoreApplication::translate("NavItems", "请输入列表地址");
        case InputMode::shop:
            return QCoreApplication::translate("NavItems", "请输入店铺地址");
        // InputMode::none falls out of the switch to the empty return, which leaves the box with
        // no hint.
        case InputMode::none:
            break;
    }
    return {};
}

}  // namespace quorvane
