#pragma once

#include <string>
#include <vector>

#include "itemlist/item_list.h"

// Why an item of a run got no package row: what the completion window's
// list of failed items and the command line show the seller.
namespace quorvane {

struct ItemFailure {
    enum class Reason {
        error_answer,         // the open platform answered with an error
        timed_out,            // no answer before the deadline
        no_answer,            // an empty or unreadable answer
        no_title,             // an answer without a title
        package_not_written,  // collected, but the package file could not be written
        not_collected,        // the run was stopped before the item was done
        picture_not_written,  // a picture file or folder could not be written
        pictures_missing,     // main pictures were listed and none of them arrived
        certificate_refused,  // the server's certificate failed verification
    };
    Reason reason = Reason::no_answer;
    // error_answer: the answer's msg; picture_not_written: the path and the
    // system's error; pictures_missing: the addresses (GBK);
    // certificate_refused: why verification failed
    std::string message;
    std::string sub_message;  // error_answer: the answer's sub_msg (GBK)
};

struct FailedItem {
    ItemRowCells cells;  // as listed when the run started (GBK)
    ItemFailure failure;
};

// An item collected without some of its main or sale-property pictures.
struct WarnedItem {
    ItemRowCells cells;                         // as listed when the run started (GBK)
    std::vector<std::string> missing_pictures;  // their addresses
};

// The reason as one line of GBK text, e.g. "请求超时".
std::string failure_text(const ItemFailure& failure);

// The warning for one picture that did not arrive: "图片缺失：<address>".
std::string missing_picture_text(const std::string& address);

}  // namespace quorvane
