/*
 * Shows the help bundled as help.html in the program's resources, in a text browser under a titled
 * toolbar strip, and copies the same resource into a folder so another program can open it.
 * show_section scrolls within what load_help has loaded.
 */
#include "app/pages/help_page.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSaveFile>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/translations.h"

namespace quorvane {
HelpPage::HelpPage(QWidget* parent)
    : QWidget(parent), strip_(new QToolBar(this)), view_(new QTextBrowser(this)) {
    view_->setObjectName(QStringLiteral("help_view"));
    setAccessibleName(tr("帮助"));
    strip_->setAccessibleName(tr("使用帮助"));
    strip_->setMinimumHeight(28);
    strip_->addWidget(new QLabel(tr("使用帮助"), strip_));
    view_->setAccessibleName(tr("帮助内容"));
    // Links in the help leave the view and open in the system's browser.
    view_->setOpenExternalLinks(true);
    view_->setMinimumHeight(200);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(strip_);
    // Stretch 1 gives the view all the height the strip does not take.
    column->addWidget(view_, 1);
}

void HelpPage::load_help() {
    // The same resource path that QFile opens below, made into a URL by putting the qrc scheme
    // before it.
    view_->setSource(QUrl(QStringLiteral("qrc") + document_resource(QStringLiteral("help.html"))));
}

void HelpPage::show_section(const QString& anchor) { view_->scrollToAnchor(anchor); }

QString write_help_file(const QString& folder) {
    QFile source(document_resource(QStringLiteral("help.html")));
    // A folder that cannot be made or a resource that cannot be opened both give the empty path.
    if (!QDir().mkpath(folder) || !source.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString path = QDir(folder).filePath(QStringLiteral("help.html"));
    // QSaveFile writes to a temporary file and replaces help.html only on commit, so any failed
    // step returns empty and leaves an earlier copy as it was.
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly) || target.write(source.readAll()) < 0 ||
        !target.commit()) {
        return {};
    }
    return path;
}

}  // namespace quorvane
