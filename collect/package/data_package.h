#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "collect/item/item_record.h"
#include "text/file_error.h"

// The data package: a comma-separated file in the seller assistant tool's
// 4.X or 5.X import layout. Rows are collected while a run goes on, each
// in its item's place, and written in list order once its items are done. Values are escaped as CSV
// wants them, so every row reads back with exactly its 46 or 48 fields whatever the values hold.
namespace quorvane {

// The layout's header: one line for 4, three lines for any other value.
std::string package_header(int layout);

// One row in the layout (4 or 5), ending in CR LF; "" for any other layout.
// `mall_item_page_host` fills the 4.X link column.
std::string package_row(const ItemRecord& item, int layout, const std::string& mall_item_page_host);

class DataPackage {
public:
    // A package of `places` items; the rows follow their places' order,
    // whatever the order in which they arrive.
    explicit DataPackage(size_t places = 0);
    // Puts a row (as package_row gives it) in its place; false (and
    // nothing kept) for an empty row, a place out of range or taken, or
    // once the rows were taken for writing.
    bool put(size_t place, std::string row);
    // Header and rows; hands the rows over once (later calls give the
    // header alone) and closes the package to further rows, so nothing
    // put after a stop can be lost.
    std::string take_file_text(int layout);
    // Closes the package to further rows and lets its rows go: they are on
    // the disk already, or a stop wrote nothing.
    void close();
    size_t row_count() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> rows_;
    size_t row_count_ = 0;
    bool closed_ = false;
};

// Writes the bytes through a temporary file in the same folder, renamed
// over the target: a failure never leaves half a package in place of an
// older one. The file and why, when it could not be written.
std::optional<FileError> write_package_file(const std::string& bytes,
                                            const std::filesystem::path& file);

}  // namespace quorvane
