/*
 * Carries out and logs one package's writes. flush_pictures flushes the package's picture folder.
 * write takes the rows' text, flushes the pictures and writes the package file. forget_rows passes
 * the list removal on to forget_written_rows. Each failure is appended to the run log as a GBK
 * line ending in CRLF, and is also reported through the return value.
 */
#include "collect/run/package_writer.h"

#include "collect/pictures/picture_store.h"
#include "text/gbk_conversion.h"

namespace quorvane {

bool PackageWriter::flush_pictures(const OutputPath& package) {
    if (const auto failure = flush_picture_folder(package.folder + package.base_name)) {
        log_.add(gbk(" 图片写入磁盘失败：") + *failure + "\r\n");
        return false;
    }
    return true;
}

bool PackageWriter::write(const OutputPath& package, DataPackage& rows, int layout) {
    // Taking the text releases the package's rows.
    const std::string text = rows.take_file_text(layout);
    // The pictures are flushed first, so the package file reaches the disk only after them.
    if (!flush_pictures(package)) {
        return false;
    }
    if (const auto failure =
            write_package_file(text, std::filesystem::path(gbk_to_utf8(package.path)))) {
        // The finished rows stay in the list, so nothing is lost.
        log_.add(gbk(" 文件写入失败！") + file_error_text(*failure) + gbk(" 完成的宝贝仍在列表中") +
                 "\r\n");
        return false;
    }
    log_.add(gbk(" 文件写成功！") + "\r\n");
    return true;
}

ListUpdate PackageWriter::forget_rows(size_t package, const std::vector<int>& positions,
                                      const std::vector<std::string>& ids) {
    const ListUpdate updated =
        forget_written_rows(list_rows_, list_update_, journal_, package, positions, ids);
    // A failed list update is logged here and still returned, so the caller can decide what
    // follows.
    if (!updated.updated) {
        log_.add(gbk(" 列表文件更新失败：") + utf8_to_gbk(updated.error) + "\r\n");
    }
    return updated;
}

void PackageWriter::log_journal_failure(const std::optional<std::string>& failure) {
    if (failure) {
        log_.add(gbk(" 续传记录写入失败：") + *failure + "\r\n");
    }
}

}  // namespace quorvane
