#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <variant>

#include "app/shared_state.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// The configuration page ("配置"): its inner tab "宝贝采集设置" holds the
// four groups of settings controls. Every edit reaches the running workers
// at once (the live options); the applied settings and the file change
// only on "保存配置".
namespace quorvane {

class ConfigurePage : public QWidget {
    Q_OBJECT
public:
    explicit ConfigurePage(SharedState& state, QWidget* parent = nullptr);

    // Puts the shared settings page into the controls (after the load).
    void show_settings();
    // A text box holding a character that GBK, the settings file's code
    // page, cannot hold.
    struct UnsavableText {
        QLineEdit* box;
        QString field;       // the box as the refusal names it
        char32_t character;  // the first such character
    };
    // The controls as a settings page, or the first box that cannot be one.
    std::variant<SettingsPage, UnsavableText> read_controls() const;
    // "保存配置": refuses a box that cannot be saved, else saves the page
    // whole or not at all.
    void save_settings();

private:
    void edited();

    SharedState& state_;
    QTabWidget* tabs_;
    QWidget* settings_tab_;
    QCheckBox* download_;
    QCheckBox* taobao_only_;
    QComboBox* failure_choice_;
    QCheckBox* price_adjust_;
    QLineEdit* percent_;
    QLineEdit* decimals_;
    QCheckBox* stock_uniform_;
    QLineEdit* stock_;
    std::array<QLineEdit*, 3> replace_from_{};
    std::array<QLineEdit*, 3> replace_to_{};
    QRadioButton* layout_4x_;
    QRadioButton* layout_5x_;
    QPushButton* save_;
    bool showing_ = false;  // the controls are being filled, not edited
};

}  // namespace quorvane
