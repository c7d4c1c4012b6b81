/*
 * Draws the loaded SVG stretched over the whole strip, ignoring its aspect ratio, then lets QLabel
 * paint the white plain text on top. set_picture remembers the resource name and repaints.
 */
#include "app/header_strip.h"

#include <QPainter>

namespace quorvane {

HeaderStrip::HeaderStrip(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);  // a line of text, never markup
    setWordWrap(true);
    setMinimumHeight(38);
    setContentsMargins(44, 4, 8, 4);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAccessibleName(tr("说明"));
    QPalette text_colours = palette();
    text_colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(text_colours);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HeaderStrip::set_picture(const QString& resource) {
    picture_ = resource;
    renderer_.load(resource);
    renderer_.setAspectRatioMode(Qt::IgnoreAspectRatio);
    update();
}

void HeaderStrip::paintEvent(QPaintEvent* event) {
    {
        // The painter is scoped so that it ends before QLabel opens its own painter on the same
        // widget.
        QPainter painter(this);
        renderer_.render(&painter, QRectF(rect()));
    }
    QLabel::paintEvent(event);
}

}  // namespace quorvane
