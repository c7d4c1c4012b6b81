#include "app/pages/collect_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/address_box.h"
#include "app/nav_items.h"
#include "ui/dialog_seam.h"
#include "ui/gbk_qstring.h"

namespace quorvane {

CollectPage::CollectPage(SharedState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      address_caption_(new QLabel(QStringLiteral("商品地址："), this)),
      address_box_(new AddressBox(this)),
      output_path_box_(new QLineEdit(this)),
      change_path_button_(new QPushButton(QStringLiteral("更改"), this)) {
    setAccessibleName(QStringLiteral("采集"));
    address_caption_->setBuddy(address_box_);
    address_box_->setAccessibleName(address_caption_->text());
    address_box_->setPlaceholderText(placeholder_for(InputMode::single));
    connect(address_box_, &AddressBox::left_pressed, this, &CollectPage::clear_placeholder);
    connect(address_box_, &AddressBox::focus_lost, this, &CollectPage::restore_placeholder);

    auto* path_caption = new QLabel(QStringLiteral("保存路径："), this);
    path_caption->setBuddy(output_path_box_);
    output_path_box_->setReadOnly(true);
    output_path_box_->setAccessibleName(path_caption->text());
    change_path_button_->setAccessibleName(change_path_button_->text());
    connect(change_path_button_, &QPushButton::clicked, this, &CollectPage::change_output_path);

    auto* rows = new QGridLayout(this);
    rows->addWidget(address_caption_, 0, 0);
    rows->addWidget(address_box_, 0, 1, 1, 2);
    rows->addWidget(path_caption, 1, 0);
    rows->addWidget(output_path_box_, 1, 1);
    rows->addWidget(change_path_button_, 1, 2);
    rows->setColumnStretch(1, 1);
    rows->setRowStretch(2, 1);
}

void CollectPage::choose_mode(InputMode mode, const QString& caption) {
    address_caption_->setText(caption);
    address_box_->setAccessibleName(caption);
    if (state_.input_mode.load() != mode) {
        address_box_->clear();
        address_box_->setPlaceholderText(placeholder_for(mode));
    }
    state_.input_mode.store(mode);
}

// The box looks emptied, as if the hint were its text.
void CollectPage::clear_placeholder() {
    if (is_placeholder(address_box_->text())) {
        address_box_->clear();
    }
    if (address_box_->text().isEmpty()) {
        address_box_->setPlaceholderText(QString());
    }
}

void CollectPage::restore_placeholder() {
    if (address_box_->text().isEmpty()) {
        address_box_->setPlaceholderText(placeholder_for(state_.input_mode.load()));
    }
}

void CollectPage::set_output_path(const OutputPath& output) {
    state_.output = output;
    output_path_box_->setText(ui::from_gbk(output.path));
}

void CollectPage::change_output_path() {
    const QString chosen = ui::DialogSeam::save_file_name(
        this, QStringLiteral("保存路径"), ui::from_gbk(state_.output.folder),
        QStringLiteral("逗号分隔符文件(*.csv)"), QStringLiteral("csv"));
    if (chosen.isEmpty()) {
        return;
    }
    const ChosenPath result = choose_output_path(ui::to_gbk(chosen));
    set_output_path(result.output);
    if (!result.accepted) {
        ui::DialogSeam::message(this, QMessageBox::Information, QStringLiteral("提示"),
                                QStringLiteral("请检查文件名是否正确！"));
    }
}

}  // namespace quorvane
