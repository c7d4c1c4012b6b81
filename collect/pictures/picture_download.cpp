#include "collect/pictures/picture_download.h"

#include <functional>

#include "collect/item/item_failure.h"
#include "collect/item/item_line.h"
#include "collect/pictures/picture_address.h"
#include "collect/pictures/picture_fetches.h"
#include "collect/pictures/picture_file.h"
#include "collect/pictures/picture_store.h"
#include "text/gbk_conversion.h"
#include "text/gbk_search.h"

namespace quorvane {
namespace {

bool stopped(const PictureJob& job) { return job.cancel != nullptr && job.cancel->cancelled(); }

std::string fetch_bytes(const PictureJob& job, PictureTransport transport,
                        const std::string& address) {
    if (job.source != nullptr) {
        return job.source->fetch(transport, address);
    }
    return LivePictures({job.cancel, job.deadline}).fetch(transport, address);
}

// The bytes the picture's fetches end with, empty when it never arrived;
// `retrying` runs before the second attempt. nullopt when the run's stop
// broke the fetches off: that is no failed picture.
std::optional<std::string> fetch_picture(const PictureJob& job, PictureStep step,
                                         const std::string& address,
                                         const std::function<void()>& retrying) {
    PictureFetches fetches(step, job.failure_policy);
    std::string bytes = fetch_bytes(job, fetches.first(), address);
    while (const std::optional<PictureFetch> next = fetches.next(bytes)) {
        if (next->retry) {
            if (stopped(job)) {
                return std::nullopt;
            }
            retrying();
        }
        bytes = fetch_bytes(job, next->transport, address);
    }
    if (stopped(job)) {
        return std::nullopt;
    }
    return bytes;
}

// "file://" + an absolute path reads "file:///...", as on every platform.
std::string file_reference(const std::string& path) {
    return (path.empty() || path[0] != '/' ? "file:///" : "file://") + path;
}

// One line of a description pass: " 线程：n" + `middle` + "k/T 个宝贝 描述图片 "
// + `before` + "i/m" + `after`.
class PassLog {
public:
    explicit PassLog(const PictureJob& job) : job_(job) {}
    void skipped(int i, int m) const {
        line(gbk("  正在下载第:"), {}, i, m, gbk("  非淘宝空间图片 已跳过"));
    }
    void downloading(int i, int m) const { line(gbk("  正在下载第:"), {}, i, m, {}); }
    void deleted(int i, int m) const { line(gbk("  第:"), gbk("字节集为0 已经删除 "), i, m, {}); }
    void again(int i, int m) const { line(gbk("  第:"), gbk("字节集为0 正在重新下载 "), i, m, {}); }
    void deleted_after_retry(int i, int m) const {
        line(gbk("  第:"), gbk("字节集为0 重新下载失败===已经删除图片 "), i, m, {});
    }
    // The pattern search was cut short on a hostile description.
    void cut_short() const {
        if (job_.log != nullptr) {
            job_.log->add(start(gbk("  第:")) +
                          gbk(" 描述过长或格式异常，描述图片只读取了一部分！\r\n"));
        }
    }

private:
    std::string start(const std::string& middle) const {
        return item_line_start(job_.thread_number, middle, job_.row_number, job_.run_total);
    }
    void line(const std::string& middle, const std::string& before, int i, int m,
              const std::string& after) const {
        if (job_.log == nullptr) {
            return;
        }
        job_.log->add(start(middle) + gbk(" 描述图片 ") + before + std::to_string(i) + "/" +
                      std::to_string(m) + after + "\r\n");
    }
    const PictureJob& job_;
};

// The failure of a picture that could not be written ends the pass.
std::optional<std::string> run_pass(const DescriptionPass& pass, const PlannedStep& planned,
                                    ItemRecord& item, const PictureJob& job,
                                    const std::string& item_folder) {
    std::string& text = item.*(pass.text);
    const PassLog log(job);
    if (planned.cut_short) {
        log.cut_short();
    }
    const int m = static_cast<int>(planned.pictures.size());
    for (int i = 1; i <= m; ++i) {
        if (stopped(job)) {
            return std::nullopt;
        }
        // As found before this pass changed the text.
        const PlannedPicture& picture = planned.pictures[static_cast<size_t>(i - 1)];
        const PictureReference& found = picture.reference;
        if (picture.skipped) {
            log.skipped(i, m);
            continue;
        }
        log.downloading(i, m);
        const std::optional<std::string> bytes =
            fetch_picture(job, pass.step, picture.address, [&] { log.again(i, m); });
        if (!bytes) {
            return std::nullopt;
        }
        if (!bytes->empty()) {
            // The reference names the file only once it is written.
            const std::string local =
                item_folder + "/" + description_picture_name(found.rest, *bytes);
            if (std::optional<std::string> failure = write_picture_file(local, *bytes)) {
                return failure;
            }
            text = replace_reference(text, found, pass.file_scheme ? file_reference(local) : local);
        } else if (job.failure_policy == 2) {
            text = replace_reference(text, found, "");
            log.deleted(i, m);
        } else if (job.failure_policy == 3) {
            text = replace_reference(text, found, "");
            if (pass.logs_second_failure) {
                log.deleted_after_retry(i, m);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::string title_folder(const std::string& title) {
    // Characters are split as the conversion to UTF-8 splits them: a lead
    // byte pairs only with a byte that can be a trail byte. A stray lead
    // byte before "/" becomes "?" there and the "/" stays, so it must be
    // removed here too, or the folder would nest. None of the removed
    // characters can be a trail byte except "\", which inside a
    // character is no separator.
    constexpr std::string_view removed = "/\\.% :";
    std::string folder;
    folder.reserve(title.size());
    for (size_t pos = 0; pos < title.size();) {
        const size_t length = is_gbk_pair(title, pos) ? 2 : 1;
        const std::string_view character(title.data() + pos, length);
        if (length == 2 || removed.find(character[0]) == std::string_view::npos) {
            folder.append(character);
        }
        pos += length;
    }
    return folder;
}

std::optional<std::string> download_description_pictures(ItemRecord& item, const PicturePlan& plan,
                                                         PatternSearch& search,
                                                         const PictureJob& job) {
    if (job.picture_mode <= 0) {
        return std::nullopt;
    }
    const std::string item_folder = job.picture_folder + "/" + title_folder(item.title);
    for (const DescriptionPass& pass : description_passes()) {
        const PlannedStep* planned = plan.pass(pass.step);
        PlannedStep later;
        if (planned == nullptr) {
            later = plan_description_pass(pass, item, search, job);
            if (job.source != nullptr) {
                job.source->expect(later);
            }
            planned = &later;
        }
        if (auto failure = run_pass(pass, *planned, item, job, item_folder)) {
            return failure;
        }
    }
    return std::nullopt;
}

ItemPictures download_item_pictures(ItemRecord& item, const PicturePlan& plan,
                                    const PictureJob& job) {
    const std::string k = std::to_string(job.row_number);
    const std::string total = std::to_string(job.run_total);
    auto log = [&job](const std::string& line) {
        if (job.log != nullptr) {
            job.log->add(line);
        }
    };
    ItemPictures pictures;
    item.picture_list.clear();
    // The picture's file name, once its bytes are on the disk; empty when
    // it did not arrive, or the steps end (`pictures` says why).
    auto save = [&](const PlannedStep& step, const std::string& address) -> std::string {
        const std::optional<std::string> bytes = fetch_picture(job, step.step, address, [] {});
        if (!bytes) {
            pictures.stopped = true;
            return {};
        }
        if (bytes->empty()) {
            pictures.missing.push_back(address);
            log(gbk("  第：") + k + "/" + total + gbk(" 个宝贝 ") + missing_picture_text(address) +
                "\r\n");
            return {};
        }
        const std::string name = main_picture_name(item.title, item.num_iid, *job.clock);
        pictures.write_failure = write_picture_file(job.picture_folder + "/" + name, *bytes);
        return pictures.write_failure ? std::string() : name;
    };
    auto ended = [&pictures] { return pictures.stopped || pictures.write_failure; };

    const PlannedStep& main = plan.main_pictures;
    log(gbk("  开始下载 第：") + k + "/" + total + gbk("  个宝贝   宝贝主图数据！\r\n"));
    pictures.main_listed = static_cast<int>(main.pictures.size());
    const std::string position_code = job.package_layout == 4 ? ":0:" : ":1:";
    for (int i = 1; i <= pictures.main_listed; ++i) {
        log(gbk("  正在下载 第：") + std::to_string(i) + "/" +
            std::to_string(pictures.main_listed) + gbk("  张 宝贝主图数据... \r\n"));
        const std::string name = save(main, main.pictures[static_cast<size_t>(i - 1)].address);
        if (ended()) {
            return pictures;
        }
        if (!name.empty()) {
            // Numbered among the pictures that arrived: the first is the cover.
            item.picture_list += name.substr(0, 32) + position_code +
                                 std::to_string(pictures.main_arrived++) + ":|;";
        }
    }
    log(gbk("  下载完毕 第：") + k + "/" + total + gbk("  个宝贝   宝贝主图数据！\r\n"));

    const PlannedStep& property = plan.property_pictures;
    log(gbk("  开始下载 第：") + k + "/" + total + gbk("  个宝贝   销售属性图片数据！\r\n"));
    const int props = static_cast<int>(property.pictures.size());
    const std::string property_code = job.layout_4x_selected ? ":1:0:" : ":2:0:";
    for (int i = 1; i <= props; ++i) {
        log(gbk("  正在下载 第：") + std::to_string(i) + "/" + std::to_string(props) +
            gbk("  张 销售属性图片数据... \r\n"));
        const PlannedPicture& picture = property.pictures[static_cast<size_t>(i - 1)];
        const std::string name = save(property, picture.address);
        if (ended()) {
            return pictures;
        }
        if (!name.empty()) {
            item.picture_list += name.substr(0, 32) + property_code + picture.properties + "|;";
        }
    }
    log(gbk("  下载完毕 第：") + k + "/" + total + gbk("  个宝贝   销售属性图片数据！\r\n"));
    return pictures;
}

}  // namespace quorvane
