#include "app/pages/configure_page.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace quorvane {

ConfigurePage::ConfigurePage(QWidget* parent)
    : QWidget(parent), tabs_(new QTabWidget(this)), settings_tab_(new QWidget(tabs_)) {
    setAccessibleName(QStringLiteral("配置"));
    settings_tab_->setAccessibleName(QStringLiteral("宝贝采集设置"));
    tabs_->addTab(settings_tab_, QStringLiteral("宝贝采集设置"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(tabs_);
}

}  // namespace quorvane
