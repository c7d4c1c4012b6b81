/*
 * Collects one item per call for one worker. It picks the next credential in rotation, fetches the
 * answer into its own XML document and retries while the answer holds an error msg. It then reads
 * the fields and runs picture planning and downloads. Checkpoints between steps let a stopping run
 * end the item early with an empty record. failure_ and missing_pictures_ are reset at each
 * collect and describe only the latest item.
 */
#include "collect/item/item_worker.h"

#include <algorithm>
#include <memory>

#include "collect/item/item_fields.h"
#include "collect/pictures/overlapped_pictures.h"
#include "collect/pictures/picture_download.h"
#include "collect/pictures/picture_plan.h"
#include "marketplace/item_fetch.h"
#include "net/transfer_set.h"
#include "text/gbk_conversion.h"

namespace quorvane {

ItemWorker::ItemWorker(int thread_number, WorkerContext context)
    : thread_number_(thread_number), context_(std::move(context)) {}

// Round-robin: the cursor counts credentials used, wraps to 0 at the end, and the one returned is
// at cursor-1. With 3 credentials the calls return indexes 0, 1, 2, 0. Needs at least one
// credential.
const ApiCredential& ItemWorker::next_credential() {
    const int pairs = static_cast<int>(context_.credentials->size());
    if (credential_cursor_ == pairs) {
        credential_cursor_ = 0;
    }
    ++credential_cursor_;
    return (*context_.credentials)[static_cast<size_t>(credential_cursor_ - 1)];
}

void ItemWorker::fetch_into_document(const std::string& num_iid, const ApiCredential& credential) {
    FetchOptions options;
    options.clock = context_.clock;
    options.cancel = context_.cancel;
    options.deadline = context_.deadline;
    // Timeout flag and certificate text are cleared before each fetch, so answer_failure reports
    // only this attempt's cause.
    answer_timed_out_ = false;
    options.timed_out = &answer_timed_out_;
    answer_certificate_failure_.clear();
    options.certificate_failure = &answer_certificate_failure_;
    const std::string answer = fetch_item_answer(num_iid, credential, *context_.endpoints, options);
    answer_empty_ = answer.empty();
    answer_loaded_ = document_.load(answer) != 0;
}

ItemFailure ItemWorker::answer_failure() const {
    ItemFailure failure;
    // Order matters: an error msg wins over everything. Certificate and timeout causes count only
    // when nothing came back. A parsed answer with no msg and no title is no_title.
    const std::string message = document_.get_text("@1/msg");
    if (!message.empty()) {
        failure.reason = ItemFailure::Reason::error_answer;
        failure.message = message;
        failure.sub_message = document_.get_text("@1/sub_msg");
    } else if (answer_empty_ && !answer_certificate_failure_.empty()) {
        failure.reason = ItemFailure::Reason::certificate_refused;
        failure.message = answer_certificate_failure_;
    } else if (answer_empty_ && answer_timed_out_) {
        failure.reason = ItemFailure::Reason::timed_out;
    } else if (answer_empty_ || !answer_loaded_) {
        failure.reason = ItemFailure::Reason::no_answer;
    } else {
        failure.reason = ItemFailure::Reason::no_title;
    }
    return failure;
}

// An item without a title already failed for its answer.
ItemRecord ItemWorker::fail(const ItemRecord& item, ItemFailure failure) {
    if (!item.title.empty()) {
        failure_ = std::move(failure);
    }
    return ItemRecord{};
}

void ItemWorker::log(const std::string& body) const {
    if (context_.log != nullptr) {
        context_.log->add(body);
    }
}

ItemRecord ItemWorker::collect(int row_number, int run_total, const std::string& num_iid,
                               const std::string& listed_title,
                               const LiveOptions::Snapshot& options, const OutputPath& output) {
    const std::string n = gbk("线程：") + std::to_string(thread_number_);
    // At least one connection per thread, even when picture_connections is 0 or negative.
    limit_thread_connections(static_cast<size_t>(std::max(1, context_.picture_connections)));
    const std::string k = std::to_string(row_number);
    const std::string t = std::to_string(run_total);
    ItemRecord item;
    failure_ = ItemFailure{};
    missing_pictures_.clear();
    const ApiCredential* credential = &next_credential();
    log(n + gbk("  开始下载 第：") + k + "/" + t + gbk(" 个宝贝:") + listed_title + "\r\n");
    // A stop before the fetch returns the still empty record, and failure_ keeps its default
    // reason, no_answer.
    if (!context_.checkpoint()) {
        return item;
    }
    fetch_into_document(num_iid, *credential);
    const int pairs = static_cast<int>(context_.credentials->size());
    int retry_count = 0;
    // Retries with the next credential while the answer carries an error msg. After as many
    // retries as there are credentials, the cursor resets and the loop stops with the error answer
    // still in the document. With 2 credentials that is one fetch plus at most 2 retries.
    while (!document_.get_text("@1/msg").empty()) {
        if (!context_.checkpoint()) {
            return item;
        }
        credential = &next_credential();
        ++retry_count;
        fetch_into_document(num_iid, *credential);
        log(n + gbk("  第") + k + gbk("个宝贝下载失败！正在重试！") + "\r\n");
        if (retry_count == pairs) {
            credential_cursor_ = 0;
            log(n + gbk("  第") + k +
                gbk("个宝贝下载失败！####################请联系工具开始页下方的在线客服！") +
                "\r\n");
            break;
        }
    }
    if (!context_.checkpoint()) {
        return item;
    }

    log(n + gbk("  开始获取 第：") + k + "/" + t + gbk(" 个宝贝   基本信息！") + "\r\n");
    const ItemOptions& o = options.item;
    item.num_iid = num_iid;
    read_basic_fields(document_, o, item);
    // The item still goes through the later steps. Its empty title alone keeps it out of the
    // package, and fail() leaves this failure in place.
    if (item.title.empty()) {
        failure_ = answer_failure();
    }
    log(n + gbk("  获取成功 第：") + k + "/" + t + gbk(" 个宝贝   基本信息！") + "\r\n");

    log(n + gbk("  开始获取 第：") + k + "/" + t + gbk("  个宝贝   描述信息！") + "\r\n");
    read_descriptions(document_, o, item);
    log(n + gbk("  成功获取 第：") + k + "/" + t + gbk("  个宝贝   描述信息！") + "\r\n");
    if (!context_.checkpoint()) {
        return ItemRecord{};
    }

    PictureJob job;
    job.picture_mode = options.applied.picture_mode;
    job.own_hosts = options.applied.own_hosts;
    job.failure_policy = options.applied.failure_policy;
    job.package_layout = options.applied.package_layout;
    job.layout_4x_selected = o.layout_4x_selected;
    job.picture_folder = output.folder + output.base_name;
    job.thread_number = thread_number_;
    job.row_number = row_number;
    job.run_total = run_total;
    job.log = context_.log;
    job.cancel = context_.cancel;
    job.clock = context_.clock;
    job.deadline = context_.deadline;
    // With more than one connection, the plan is handed to the overlapped source by expect_plan,
    // and the download steps then take pictures through job.source.
    const PicturePlan plan = plan_item_pictures(item, document_, search_, job);
    std::unique_ptr<OverlappedPictures> overlapped;
    if (context_.picture_connections > 1) {
        overlapped = std::make_unique<OverlappedPictures>(
            static_cast<size_t>(context_.picture_connections),
            PictureRequestSettings{context_.cancel, context_.deadline}, job.failure_policy,
            context_.prefetch_cap);
        job.source = overlapped.get();
        expect_plan(*overlapped, plan);
    }
    // Before each checkpoint, a pending pause first settles the overlapped transfers, so none
    // stays open through the pause.
    auto between_steps = [&] {
        if (overlapped && context_.pause_requested()) {
            overlapped->settle();
        }
        return context_.checkpoint();
    };
    const std::optional<std::string> description_failure =
        download_description_pictures(item, plan, search_, job);
    if (!between_steps()) {
        return ItemRecord{};
    }
    if (description_failure) {
        return fail(item, {ItemFailure::Reason::picture_not_written, *description_failure, {}});
    }
    const ItemPictures pictures = download_item_pictures(item, plan, job);
    if (!context_.checkpoint()) {
        return ItemRecord{};
    }
    if (pictures.write_failure) {
        return fail(item, {ItemFailure::Reason::picture_not_written, *pictures.write_failure, {}});
    }
    // Fails only when main pictures were listed and none arrived. With 5 listed and 1 arrived, the
    // record is kept and the missing addresses go to missing_pictures_ as warnings.
    if (pictures.main_listed > 0 && pictures.main_arrived == 0) {
        std::string addresses;
        for (const std::string& address : pictures.missing) {
            // Joined with single spaces, with no leading space.
            addresses += (addresses.empty() ? "" : " ") + address;
        }
        return fail(item, {ItemFailure::Reason::pictures_missing, addresses, {}});
    }
    missing_pictures_ = pictures.missing;
    return item;
}

}  // namespace quorvane
