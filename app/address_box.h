#pragma once

#include <QLineEdit>

// The collect page's address box. Mode placeholders are Qt
// placeholder texts, never the box's text, so a keyboard user who tabs in
// types at once and an address is never confused with a hint.
namespace quorvane {

class AddressBox : public QLineEdit {
    Q_OBJECT
public:
    explicit AddressBox(QWidget* parent = nullptr);

signals:
    void left_pressed();
    void focus_lost();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace quorvane
