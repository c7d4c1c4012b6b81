#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace quorvane {

bool english_first(const QStringList& ui_languages) {
    if (ui_languages.isEmpty()) {
        return false;
    }
    const QString& first = ui_languages.front();
    return first == QLatin1String("en") || first.startsWith(QLatin1String("en-")) ||
           first.startsWith(QLatin1String("en_"));
}

QString document_resource(const QString& name) {
    // Each translation names its own documents' folder.
    const QString folder = QCoreApplication::translate(
        "Documents", "html", "the folder of the bundled documents in this language");
    return QStringLiteral(":/quorvane/%1/%2").arg(folder, name);
}

Translations::Translations(bool english) {
    if (english) {
        program_loaded_ = program_.load(QStringLiteral(":/quorvane/translations/quorvane_en.qm"));
        if (program_loaded_) {
            QCoreApplication::installTranslator(&program_);
        }
    }
    // The standard buttons say "是"/"否"/"取消" in Chinese, "Yes"/"No"/
    // "Cancel" in English: Qt's own translation, never captions of ours.
    qt_loaded_ = qt_.load(english ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qt_loaded_) {
        QCoreApplication::installTranslator(&qt_);
    }
}

Translations::~Translations() {
    QCoreApplication::removeTranslator(&qt_);
    QCoreApplication::removeTranslator(&program_);
}

}  // namespace quorvane
