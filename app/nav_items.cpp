#include "app/nav_items.h"

namespace quorvane {
namespace {

QString picture(const char* name) { return QStringLiteral(":/quorvane/pictures/") + name; }

}  // namespace

QString default_header_picture() { return picture("strip-start.svg"); }

const std::array<NavItemSpec, nav_item_count>& nav_items() {
    static const std::array<NavItemSpec, nav_item_count> items{{
        {QStringLiteral("开始页面"), picture("nav-start.svg"), page_start,
         default_header_picture(), QString(), std::nullopt, std::nullopt},
        {QStringLiteral("单个采集"), picture("nav-single.svg"), page_collect,
         picture("strip-single.svg"),
         QStringLiteral("【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个"),
         QStringLiteral("宝贝地址："), InputMode::single},
        {QStringLiteral("列表采集"), picture("nav-category.svg"), page_collect,
         picture("strip-category.svg"),
         QStringLiteral("【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集"),
         QStringLiteral("列表地址："), InputMode::category},
        {QStringLiteral("店铺采集"), picture("nav-shop.svg"), page_collect,
         picture("strip-shop.svg"),
         QStringLiteral("【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集"),
         QStringLiteral("店铺地址："), InputMode::shop},
        {QStringLiteral("下载配置"), picture("nav-configure.svg"), page_configure,
         picture("strip-configure.svg"), QStringLiteral("可以对采集的一些信息进行设置"),
         std::nullopt, std::nullopt},
        {QStringLiteral("使用帮助"), picture("nav-help.svg"), page_help, picture("strip-help.svg"),
         QString(), std::nullopt, std::nullopt},
        {QStringLiteral("退出系统"), picture("nav-exit.svg"), std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
    }};
    return items;
}

QString placeholder_for(InputMode mode) {
    switch (mode) {
        case InputMode::single:
            return QStringLiteral("请输入宝贝地址");
        case InputMode::category:
            return QStringLiteral("请输入列表地址");
        case InputMode::shop:
            return QStringLiteral("请输入店铺地址");
        case InputMode::none:
            break;
    }
    return {};
}

bool is_placeholder(const QString& text) {
    for (InputMode mode : {InputMode::single, InputMode::category, InputMode::shop}) {
        if (text == placeholder_for(mode)) {
            return true;
        }
    }
    return false;
}

}  // namespace quorvane
