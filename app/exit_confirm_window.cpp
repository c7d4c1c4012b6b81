/*
 * Lays out the exit question as a 40-pixel icon beside wrapping text, with the two buttons pushed
 * to the right below it. It wires 确 定 to accept and 取 消 to reject. The dialog is modal, so its
 * exec returns only once one of them is chosen or the dialog is closed.
 */
#include "app/exit_confirm_window.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane {

ExitConfirmWindow::ExitConfirmWindow(QWidget* parent)
    : QDialog(parent),
      confirm_(new QPushButton(tr("确 定"), this)),
      cancel_(new QPushButton(tr("取 消"), this)) {
    setWindowTitle(tr("退出程序？"));
    setAccessibleName(windowTitle());
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/quorvane/pictures/exit-question.svg")).pixmap(40, 40));
    icon->setFixedSize(40, 40);
    icon->setAccessibleName(tr("提示图标"));
    auto* text = new QLabel(tr("你是否确定退出程序！"), this);
    text->setWordWrap(true);

    confirm_->setObjectName(QStringLiteral("confirm_button"));
    confirm_->setAccessibleName(confirm_->text());
    cancel_->setObjectName(QStringLiteral("cancel_button"));
    cancel_->setAccessibleName(cancel_->text());
    // As the default button it takes Enter, so a keyboard user confirms the exit with one key.
    confirm_->setDefault(true);
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* message = new QHBoxLayout;
    message->addWidget(icon, 0, Qt::AlignTop);
    message->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(confirm_);
    buttons->addWidget(cancel_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 14);
    // Stretch factor 1 gives the message all spare height, which keeps the buttons at the bottom.
    column->addLayout(message, 1);
    column->addLayout(buttons);
    resize(273, 163);
}

}  // namespace quorvane
