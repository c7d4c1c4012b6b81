#pragma once

#include <optional>
#include <string>
#include <string_view>

// Picture files on the disk. Each file is written whole or not at all; the
// files are flushed together, once, before the package that names them
// (flush_picture_folder), not one by one. A failure is the path and the
// system's error, for the seller to read.
namespace quorvane {

// Writes the bytes under the GBK path, making its folder when missing, and
// replacing a file of that name. nullopt when written; else the path and
// the system's error, e.g. "/out/pics/a.tbi（No space left on device）".
std::optional<std::string> write_picture_file(const std::string& gbk_path,
                                              const std::string& bytes);

// Puts every file written under the folder on the disk (the whole file
// system it lies on, in one call). A folder that does not exist holds no
// file and needs nothing. nullopt when done; else the folder and the
// system's error.
std::optional<std::string> flush_picture_folder(const std::string& gbk_folder);

}  // namespace quorvane
