// Checks the pictures of scripts/screenshots: every window at its size and
// none of them blank.
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <cstdio>

namespace {

struct Expected {
    QString file;
    QSize size;
};

// Blank: one colour fills (almost) all of it, as a window that never drew.
bool blank(const QImage& image) {
    // Each pixel value is counted as a key; the image is converted to Format_RGB32 by main before
    // this is called, so every scan line can be read as 32-bit QRgb values.
    QHash<QRgb, qint64> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            ++colours[line[x]];
        }
    }
    qint64 most = 0;
    for (qint64 count : colours) {
        most = std::max(most, count);
    }
    // The pixel count is taken in qint64 so that multiplying it by 99 cannot overflow an int, even
    // for large pictures.
    const qint64 pixels = qint64(image.width()) * image.height();
    // Integer arithmetic tests whether the commonest colour fills at least 99% of the image. For
    // 100x100 with 9950 pixels of one colour, 995000 >= 990000, so it is blank. A picture of a
    // single colour is caught by the colour count alone.
    return colours.size() < 2 || most * 100 >= pixels * 99;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // A wrong argument count returns 2, which keeps it apart from 1, the return value for failed
    // pictures.
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot_check FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // An empty size: drawn by the platform's style at its own size.
    QList<Expected> expected{{QStringLiteral("splash.png"), {460, 334}},
                             {QStringLiteral("exit-confirm.png"), {273, 163}},
                             {QStringLiteral("collect-list.png"), {703, 625}},
                             {QStringLiteral("collect-running.png"), {703, 625}},
                             {QStringLiteral("configure.png"), {703, 625}},
                             {QStringLiteral("stop-question.png"), {}},
                             {QStringLiteral("completion.png"), {212, 158}},
                             {QStringLiteral("failed-items.png"), {600, 320}},
                             {QStringLiteral("split-question.png"), {}},
                             {QStringLiteral("readable-list.png"), {703, 625}}};
    // The six main-N.png pictures, main-1 to main-6, all share the main window's size.
    for (int item = 1; item <= 6; ++item) {
        expected.push_back({QStringLiteral("main-%1.png").arg(item), {703, 625}});
    }
    int failures = 0;
    for (const Expected& picture : expected) {
        // A missing file loads as a null image, and converting a null image still gives a null
        // image, so the first check below catches it.
        const QImage image =
            QImage(folder.filePath(picture.file)).convertToFormat(QImage::Format_RGB32);
        QString fault;
        // The checks run in order and only the first fault is reported. An empty size skips the
        // size check but not the blank check.
        if (image.isNull()) {
            fault = QStringLiteral("missing or unreadable");
        } else if (picture.size.isValid() && image.size() != picture.size) {
            fault = QStringLiteral("%1x%2, not %3x%4")
                        .arg(image.width())
                        .arg(image.height())
                        .arg(picture.size.width())
                        .arg(picture.size.height());
        } else if (blank(image)) {
            fault = QStringLiteral("blank");
        }
        std::printf("%s: %s\n", qPrintable(picture.file),
                    fault.isEmpty() ? "ok" : qPrintable(fault));
        failures += fault.isEmpty() ? 0 : 1;
    }
    // The process fails if any single picture has a fault.
    return failures == 0 ? 0 : 1;
}
