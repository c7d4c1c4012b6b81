#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>

class QCoreApplication;

// The window's language. Chinese is the program's own; English is chosen
// only when the user's first interface language is English. Qt's own
// texts (the standard buttons of message boxes and file dialogs) follow
// in the same language.
namespace quorvane {

// Whether the first of the user's interface languages (as
// QLocale::uiLanguages() lists them) is English.
bool english_first(const QStringList& ui_languages);

// The resource path of a bundled document (help.html, start.html) in the
// window's language.
QString document_resource(const QString& name);

// The translators of one language, installed on the application while the
// object lives. Create it before the first window.
class Translations {
public:
    explicit Translations(bool english);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

private:
    QTranslator program_;
    QTranslator qt_;
};

}  // namespace quorvane
