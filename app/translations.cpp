/*
 * Chooses and installs the window's language. The Translations constructor installs the program's
 * English translator only when English is asked for. It installs Qt's base translator in either
 * language, and a file that fails to load is logged and skipped. The destructor removes both
 * translators. document_resource takes its folder name from whichever translation is installed, so
 * document paths follow the language.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace quorvane {

bool english_first(const QStringList& ui_languages) {
    if (ui_languages.isEmpty()) {
        return false;
    }
    // Only the first entry counts: "en-GB" and "en_US" give English, while "eng", or "en" listed
    // second, do not; an empty list gives Chinese.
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
        if (program_.load(QStringLiteral(":/quorvane/translations/quorvane_en.qm"))) {
            QCoreApplication::installTranslator(&program_);
        } else {
            qWarning("quorvane: the English translation is missing; the window stays Chinese");
        }
    }
    // The standard buttons say "是"/"否"/"取消" in Chinese, "Yes"/"No"/
    // "Cancel" in English: Qt's own translation, never captions of ours.
    if (qt_.load(english ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_zh_CN"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qt_);
    } else {
        qWarning("quorvane: Qt's translations are missing; standard buttons speak English");
    }
}

Translations::~Translations() {
    QCoreApplication::removeTranslator(&qt_);
    QCoreApplication::removeTranslator(&program_);
}

}  // namespace quorvane
