#pragma once

#include <QString>
#include <QTextDocument>

// Outside texts (titles, addresses, reasons) are shown as they are written,
// never read as markup.
namespace quorvane::ui {

// Tooltips read a text that looks like markup as rich text, so an outside
// text goes in escaped, as one paragraph. An empty text stays empty (no tip).
inline QString plain_tooltip(const QString& text) {
    return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace quorvane::ui
