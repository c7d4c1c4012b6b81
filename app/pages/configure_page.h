#pragma once

#include <QWidget>

class QTabWidget;

// The configuration page ("配置"): its inner tab "宝贝采集设置" holds the
// settings controls bound to SharedState's settings page.
namespace quorvane {

class ConfigurePage : public QWidget {
    Q_OBJECT
public:
    explicit ConfigurePage(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    QWidget* settings_tab() const { return settings_tab_; }

private:
    QTabWidget* tabs_;
    QWidget* settings_tab_;
};

}  // namespace quorvane
