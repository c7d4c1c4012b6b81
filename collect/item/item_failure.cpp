/*
 * Turns an ItemFailure into the one line of GBK text shown for a failed item. Each reason maps to
 * a fixed phrase. The reasons that carry detail append the failure's message, and an error
 * answer's sub_message is added in full-width brackets only when it is not empty.
 */
#include "collect/item/item_failure.h"

#include "text/gbk_conversion.h"

namespace quorvane {

std::string failure_text(const ItemFailure& failure) {
    switch (failure.reason) {
        case ItemFailure::Reason::error_answer: {
            std::string text = gbk("开放平台返回错误：") + failure.message;
            if (!failure.sub_message.empty()) {
                text += gbk("（") + failure.sub_message + gbk("）");
            }
            return text;
        }
        case ItemFailure::Reason::timed_out:
            return gbk("请求超时，没有收到回答");
        case ItemFailure::Reason::no_answer:
            return gbk("没有收到数据，或数据无法读取");
        case ItemFailure::Reason::no_title:
            return gbk("返回的数据中没有宝贝标题");
        case ItemFailure::Reason::package_not_written:
            return gbk("数据包文件写入失败");
        case ItemFailure::Reason::not_collected:
            return gbk("采集被停止，该宝贝尚未完成");
        case ItemFailure::Reason::picture_not_written:
            return gbk("图片保存失败：") + failure.message;
        case ItemFailure::Reason::pictures_missing:
            return missing_picture_text(failure.message);
        case ItemFailure::Reason::certificate_refused:
            return gbk("证书校验失败：") + failure.message;
    }
    // Reached only for a reason value outside the listed enumerators, which gets an empty line.
    return {};
}

std::string missing_picture_text(const std::string& address) { return gbk("图片缺失：") + address; }

}  // namespace quorvane
