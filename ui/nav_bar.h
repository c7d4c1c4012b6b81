#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QWidget>

class QHBoxLayout;

// The navigation bar of the main window's header: picture items with a
// white caption, an accent look for hover and press, thin dividers, all
// drawn with QPainter. Each item is a button of its own, so it takes the
// keyboard focus (Tab and the arrow keys move between items) and is named
// by its caption to accessibility tools.
namespace quorvane::ui {

class NavItem : public QAbstractButton {
    Q_OBJECT
public:
    NavItem(const QIcon& icon, const QString& caption, QWidget* parent);

    void set_colours(const QColor& caption, const QColor& accent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr QSize cell{65, 58};

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor caption_colour_{Qt::white};
    QColor accent_colour_;
    bool hovered_ = false;
};

class NavBar : public QWidget {
    Q_OBJECT
public:
    explicit NavBar(QWidget* parent = nullptr);

    void set_colours(const QColor& caption, const QColor& accent);
    // Items are numbered from 1 in the order added.
    void add_item(const QIcon& icon, const QString& caption);
    // A divider between item `position` and the next.
    void add_divider(int position);

    int count() const { return static_cast<int>(items_.size()); }
    NavItem* item(int number) const;

    // Marks the whole bar, background included, for drawing again.
    void repaint_all();

signals:
    void item_clicked(int number);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* layout_;
    QList<NavItem*> items_;
    QList<int> dividers_;
    QColor caption_colour_{Qt::white};
    QColor accent_colour_;
};

}  // namespace quorvane::ui
