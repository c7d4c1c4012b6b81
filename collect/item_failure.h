#pragma once

#include <string>
#include <vector>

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
    };
    Reason reason = Reason::no_answer;
    std::string message;      // error_answer: the answer's msg (GBK)
    std::string sub_message;  // error_answer: the answer's sub_msg (GBK)
};

struct FailedItem {
    std::string title;  // as listed (GBK)
    std::string num_iid;
    ItemFailure failure;
};

// The reason as one line of GBK text, e.g. "请求超时".
std::string failure_text(const ItemFailure& failure);

}  // namespace quorvane
