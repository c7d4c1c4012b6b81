/*
 * Wraps the open and save dialogs for list files. Both start in the given folder with a *.txt
 * filter and txt default suffix. Both pass the chosen name through taken_path, which turns a
 * cancel or a refused path into an empty path. report_export shows an information message on
 * success, or a warning that names the file.
 */
#include "app/list_file_dialogs.h"

#include <QCoreApplication>
#include <QFile>

#include "app/path_refusal.h"
#include "ui/dialog_seam.h"

namespace quorvane {

QString list_file_filter() {
    return QCoreApplication::translate("ListFiles", "宝贝列表文件(*.txt)");
}

std::filesystem::path local_path(const QString& name) {
    // QFile::encodeName gives the name in the local 8-bit file name encoding, so the path matches
    // the bytes the file system holds rather than the UTF-16 text.
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

namespace {

// The chosen file, unless cancelled or refused.
std::filesystem::path taken_path(QWidget* parent, const QString& name) {
    if (name.isEmpty()) {
        return {};
    }
    const std::filesystem::path file = local_path(name);
    // When tell_refused_path returns true it has already told the user, and the empty result makes
    // a refused choice look like a cancel to callers.
    return tell_refused_path(parent, file) ? std::filesystem::path() : file;
}

}  // namespace

std::filesystem::path ask_import_file(QWidget* parent, const std::filesystem::path& folder) {
    return taken_path(parent, ui::DialogSeam::open_file_name(
                                  parent, QCoreApplication::translate("ListFiles", "导入列表"),
                                  QFile::decodeName(folder.string().c_str()), list_file_filter(),
                                  list_file_suffix()));
}

std::filesystem::path ask_export_file(QWidget* parent, const std::filesystem::path& folder) {
    return taken_path(parent, ui::DialogSeam::save_file_name(
                                  parent, QCoreApplication::translate("ListFiles", "导出列表"),
                                  QFile::decodeName(folder.string().c_str()), list_file_filter(),
                                  list_file_suffix()));
}

void report_export(QWidget* parent, bool written, const std::filesystem::path& file) {
    if (written) {
        ui::DialogSeam::message(parent, QMessageBox::Information,
                                QCoreApplication::translate("ListFiles", "提示"),
                                QCoreApplication::translate("ListFiles", "宝贝列表已经成功导出！"));
    } else {
        ui::DialogSeam::message(
            parent, QMessageBox::Warning, QCoreApplication::translate("ListFiles", "提示"),
            QCoreApplication::translate("ListFiles", "宝贝列表导出失败！"), QMessageBox::Ok,
            QCoreApplication::translate("ListFiles", "无法写入文件：%1")
                .arg(QFile::decodeName(file.string().c_str())));
    }
}

}  // namespace quorvane
