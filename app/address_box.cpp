/*
 * Sends left_pressed on a left press before the line edit handles it, and sends focus_lost after
 * the line edit has handled losing focus.
 */
#include "app/address_box.h"

#include <QMouseEvent>

namespace quorvane {

AddressBox::AddressBox(QWidget* parent) : QLineEdit(parent) {}

void AddressBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit left_pressed();
    }
    QLineEdit::mousePressEvent(event);
}

void AddressBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit focus_lost();
}

}  // namespace quorvane
