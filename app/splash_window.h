#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The start-up splash: a 460 x 280 picture, a status line and a progress
// bar from 0 to 100.
namespace quorvane {

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

    void set_status(const QString& text);
    void set_progress(int value);
    QString status() const;
    int progress() const;

signals:
    void changed(const QString& status, int progress);

private:
    QLabel* picture_;
    QLabel* status_;
    QProgressBar* progress_;
};

}  // namespace quorvane
