#pragma once

#include <QDialog>

class QPushButton;

// "退出程序？": asks whether to end the program. Accepted by "确 定",
// rejected by "取 消" (and by closing it).
namespace quorvane {

class ExitConfirmWindow : public QDialog {
    Q_OBJECT
public:
    explicit ExitConfirmWindow(QWidget* parent = nullptr);

private:
    QPushButton* confirm_;
    QPushButton* cancel_;
};

}  // namespace quorvane
