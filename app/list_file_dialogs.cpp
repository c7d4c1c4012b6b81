#include "app/list_file_dialogs.h"

#include <QFile>

#include "ui/dialog_seam.h"

namespace quorvane {

std::filesystem::path local_path(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

std::filesystem::path ask_export_file(QWidget* parent, const std::filesystem::path& folder) {
    const QString name = ui::DialogSeam::save_file_name(
        parent, QStringLiteral("导出列表"), QFile::decodeName(folder.string().c_str()),
        list_file_filter(), list_file_suffix());
    return name.isEmpty() ? std::filesystem::path() : local_path(name);
}

void report_export(QWidget* parent, bool written, const std::filesystem::path& file) {
    if (written) {
        ui::DialogSeam::message(parent, QMessageBox::Information, QStringLiteral("提示"),
                                QStringLiteral("宝贝列表已经成功导出！"));
    } else {
        ui::DialogSeam::message(parent, QMessageBox::Warning, QStringLiteral("提示"),
                                QStringLiteral("宝贝列表导出失败！"), QMessageBox::Ok,
                                QStringLiteral("无法写入文件：%1")
                                    .arg(QFile::decodeName(file.string().c_str())));
    }
}

}  // namespace quorvane
