#pragma once

#include <QLabel>
#include <QSvgRenderer>

// The strip under the navigation bar: a picture drawn to its
// whole area and one line of text over it, wrapped rather than cut when
// the font is large.
namespace quorvane {

class HeaderStrip : public QLabel {
    Q_OBJECT
public:
    explicit HeaderStrip(QWidget* parent = nullptr);

    void set_picture(const QString& resource);
    const QString& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString picture_;
    QSvgRenderer renderer_;
};

}  // namespace quorvane
