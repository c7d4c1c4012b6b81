#pragma once

#include <QString>
#include <filesystem>

class QWidget;

// The file dialogs and messages of list files, shared by the collect page
// and the failed-items window.
namespace quorvane {

QString list_file_filter();
inline QString list_file_suffix() { return QStringLiteral("txt"); }

// The file name as the file system spells it.
std::filesystem::path local_path(const QString& name);

// The open dialog for a list file; an empty path when cancelled, or when
// the file's path is refused (and told).
std::filesystem::path ask_import_file(QWidget* parent, const std::filesystem::path& folder);

// The save dialog for a list file; an empty path when cancelled, or when
// the chosen path is refused (and told).
std::filesystem::path ask_export_file(QWidget* parent, const std::filesystem::path& folder);

// "宝贝列表已经成功导出！", or that the file could not be written.
void report_export(QWidget* parent, bool written, const std::filesystem::path& file);

}  // namespace quorvane
