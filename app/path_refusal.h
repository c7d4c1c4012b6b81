#pragma once

#include <QString>
#include <filesystem>
#include <optional>

class QWidget;

// The core keeps file paths as GBK text: a path with a character GBK
// cannot hold (or bytes that are no character) would be written under
// another name, so the window refuses it and says why.
namespace quorvane {

// Why `path` cannot be kept, with the path; nothing when it can.
std::optional<QString> refused_path_text(const std::filesystem::path& path);

// The refusal told in a box; true when `path` was refused.
bool tell_refused_path(QWidget* parent, const std::filesystem::path& path);

}  // namespace quorvane
