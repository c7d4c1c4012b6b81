/*
 * Builds a frameless splash window: a fixed 460 x 280 picture above a status label and a progress
 * bar, stacked in one column. Each setter updates its widget and then emits changed with both
 * values read back from the widgets, so a listener always gets the current pair rather than only
 * the value that moved.
 */
#include "app/splash_window.h"

#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace quorvane {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      picture_(new QLabel(this)),
      status_(new QLabel(this)),
      progress_(new QProgressBar(this)) {
    setAccessibleName(QStringLiteral("Quorvane"));
    picture_->setPixmap(
        QIcon(QStringLiteral(":/quorvane/pictures/splash.svg")).pixmap(QSize(460, 280)));
    picture_->setFixedSize(460, 280);
    status_->setTextFormat(Qt::PlainText);  // a status line, never markup
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(24);
    progress_->setAccessibleName(tr("进度"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(2);
    column->addWidget(picture_);
    auto* lower = new QVBoxLayout;
    lower->setContentsMargins(16, 0, 17, 0);
    lower->setSpacing(2);
    lower->addWidget(status_);
    lower->addWidget(progress_);
    column->addLayout(lower);
    resize(460, 334);
}

void SplashWindow::set_status(const QString& text) {
    status_->setText(text);
    status_->setAccessibleName(text);
    emit changed(status(), progress());
}

void SplashWindow::set_progress(int value) {
    // The bar's range is 0 to 100, and Qt ignores a value outside it, so 150 leaves the bar where
    // it was and changed reports that old value.
    progress_->setValue(value);
    emit changed(status(), progress());
}

QString SplashWindow::status() const { return status_->text(); }
int SplashWindow::progress() const { return progress_->value(); }

}  // namespace quorvane
