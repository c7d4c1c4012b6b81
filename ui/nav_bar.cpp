/*
 * Draws a horizontal bar of custom-painted icon buttons. Each NavItem paints its own hover, press
 * and focus states in colours handed down by the bar. NavBar lays the items out left to right
 * ahead of a trailing stretch, numbers them from 1, and paints a gradient behind them with divider
 * lines. A click is relayed as item_clicked with the number given to the item when it was added.
 * Colours set on the bar are kept for items added later as well as passed to the existing ones.
 */
#include "ui/nav_bar.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

namespace quorvane::ui {
namespace {

// Every icon is drawn 32 pixels square.
constexpr int icon_side = 32;
constexpr int caption_gap = 2;
// Dividers start 4 pixels below the bar's top and run to its bottom.
constexpr int divider_top = 4;

}  // namespace

NavItem::NavItem(const QIcon& icon, const QString& caption, QWidget* parent)
    : QAbstractButton(parent) {
    setIcon(icon);
    setText(caption);
    setAccessibleName(caption);
    setToolTip(caption);
    // StrongFocus lets the item take focus by Tab and by click, so the focus drawing in paintEvent
    // can appear.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // WA_Hover makes Qt repaint the item when the mouse enters or leaves it.
    setAttribute(Qt::WA_Hover);
}

void NavItem::set_colours(const QColor& caption, const QColor& accent) {
    caption_colour_ = caption;
    accent_colour_ = accent;
    update();
}

// The cell grows with the font so a caption is never cut at large scales.
QSize NavItem::sizeHint() const {
    const QFontMetrics metrics(font());
    // Adds 8 pixels to the caption's width; a 60-pixel caption asks for 68 unless cell is wider.
    const int width = std::max(cell.width(), metrics.horizontalAdvance(text()) + 8);
    // The height stacks 4, the 32-pixel icon, the 2-pixel gap, the font height and 4; with a
    // 17-pixel font that is 59.
    const int height = std::max(cell.height(), 4 + icon_side + caption_gap + metrics.height() + 4);
    return {width, height};
}

// The minimum equals the hint, so a layout cannot squeeze the caption.
QSize NavItem::minimumSizeHint() const { return sizeHint(); }

void NavItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5-pixel inset keeps the antialiased 1-pixel border inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (isDown() || hovered_ || hasFocus()) {
        QColor fill = accent_colour_;
        // Pressed fills fully opaque; hover or focus fills at 150 of 255.
        fill.setAlpha(isDown() ? 255 : 150);
        painter.setPen(QPen(accent_colour_.lighter(130), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 4, 4);
    }
    const QFontMetrics metrics(font());
    const int content = icon_side + caption_gap + metrics.height();
    // The icon and caption are centred together vertically, with any spare height split above and
    // below.
    const int top = (height() - content) / 2;
    const QRect icon_box((width() - icon_side) / 2, top, icon_side, icon_side);
    icon().paint(&painter, icon_box);
    painter.setPen(caption_colour_);
    painter.drawText(QRect(0, top + icon_side + caption_gap, width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(caption_colour_, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The dotted focus ring sits 2 pixels inside the filled box.
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 3, 3);
    }
}

void NavItem::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavItem::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

NavBar::NavBar(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(4, 3, 4, 3);
    layout_->setSpacing(0);
    // The stretch takes up spare width to the right of the items.
    layout_->addStretch(1);
    setAccessibleName(tr("导航栏"));
    setMinimumHeight(64);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NavBar::set_colours(const QColor& caption, const QColor& accent) {
    caption_colour_ = caption;
    accent_colour_ = accent;
    for (NavItem* item : items_) {
        item->set_colours(caption, accent);
    }
}

void NavBar::add_item(const QIcon& icon, const QString& caption) {
    auto* item = new NavItem(icon, caption, this);
    item->set_colours(caption_colour_, accent_colour_);
    // number is taken before the item joins items_ and is captured by value, so each click reports
    // the item's position from when it was added.
    const int number = count() + 1;
    connect(item, &QAbstractButton::clicked, this, [this, number] { emit item_clicked(number); });
    layout_->insertWidget(count(), item);
    items_.push_back(item);
}

void NavBar::add_divider(int position) {
    dividers_.push_back(position);
    update();
}

NavItem* NavBar::item(int number) const {
    // Numbers start at 1; any number outside the items gives nullptr.
    return number >= 1 && number <= count() ? items_[number - 1] : nullptr;
}

void NavBar::repaint_all() {
    update();
    // Each item is a child widget with its own repaint, so each one is updated separately.
    for (NavItem* item : items_) {
        item->update();
    }
}

void NavBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    // The background keeps these fixed colours whatever set_colours is given; only the items
    // follow those colours.
    background.setColorAt(0, QColor(58, 64, 74));
    background.setColorAt(1, QColor(30, 33, 40));
    painter.fillRect(rect(), background);
    // Dividers are black at an alpha of 60 out of 255.
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    for (int position : dividers_) {
        // A divider at position p is drawn at the left edge of item p+1; if there is no such item,
        // nothing is drawn.
        if (const NavItem* next = item(position + 1)) {
            const int x = next->geometry().left();
            painter.drawLine(x, divider_top, x, height());
        }
    }
}


}  // namespace quorvane::ui
