#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "text/gbk_conversion.h"

// The edge between the core's GBK texts and the widgets' QString.
namespace quorvane::ui {

inline QString from_gbk(std::string_view gbk_text) {
    return QString::fromStdString(gbk_to_utf8(gbk_text));
}

inline std::string to_gbk(const QString& text) { return utf8_to_gbk(text.toStdString()); }

// For texts that must be kept exactly: the GBK text, or the first character
// GBK cannot hold (see utf8_to_gbk_strict).
inline StrictGbkText to_gbk_strict(const QString& text) {
    return utf8_to_gbk_strict(text.toStdString());
}

}  // namespace quorvane::ui
