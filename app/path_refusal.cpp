/*
 * Turns a path the GBK check refuses into a translated message and shows it in a warning box. The
 * refusal has two kinds: bytes that are not UTF-8, and a character GBK cannot hold, which the
 * message names before the path.
 */
#include "app/path_refusal.h"

#include <QCoreApplication>

#include "text/gbk_path.h"
#include "ui/dialog_seam.h"

namespace quorvane {

std::optional<QString> refused_path_text(const std::filesystem::path& path) {
    // The path's narrow string is the text checked.
    const std::optional<GbkPathRefusal> refusal = gbk_path_refusal(path.string());
    if (!refusal) {
        return std::nullopt;
    }
    const QString shown = QString::fromStdString(shown_path(refusal->path));
    if (refusal->reason == GbkPathRefusal::Reason::not_utf8) {
        return QCoreApplication::translate("PathRefusal",
                                           "路径中含有无法识别的字节，请换一个名称：\n%1")
            .arg(shown);
    }
    return QCoreApplication::translate("PathRefusal",
                                       "路径中含有无法保存的字符“%1”，请换一个名称：\n%2")
        .arg(QString::fromStdString(refusal->character), shown);
}

bool tell_refused_path(QWidget* parent, const std::filesystem::path& path) {
    const std::optional<QString> text = refused_path_text(path);
    if (text) {
        ui::DialogSeam::message(parent, QMessageBox::Warning,
                                QCoreApplication::translate("PathRefusal", "提示"), *text);
    }
    // True exactly when a message was shown.
    return text.has_value();
}

}  // namespace quorvane
