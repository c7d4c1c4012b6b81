#include "collect/pictures/picture_download.h"

#include <vector>

#include "collect/item/item_failure.h"
#include "collect/pictures/picture_address.h"
#include "collect/pictures/picture_file.h"
#include "collect/pictures/picture_store.h"
#include "text/gbk_conversion.h"
#include "text/gbk_search.h"
#include "text/md5.h"

namespace quorvane {
namespace {

bool stopped(const PictureJob& job) { return job.cancel != nullptr && job.cancel->cancelled(); }

std::string fetch_picture(const PictureJob& job, PictureTransport transport,
                          const std::string& address) {
    if (job.source != nullptr) {
        return job.source->fetch(transport, address);
    }
    return LivePictures({job.cancel, job.deadline}).fetch(transport, address);
}

// "file://" + an absolute path reads "file:///...", as on every platform.
std::string file_reference(const std::string& path) {
    return (path.empty() || path[0] != '/' ? "file:///" : "file://") + path;
}

// Each pass's pattern: group 1 the reference's scheme (see
// reference_scheme_pattern), group 2 the address after it.
struct Pass {
    PictureStep step;
    std::string pattern;
    std::string ItemRecord::*text;
    bool file_scheme;
    bool logs_second_failure;
};

const std::vector<Pass>& passes() {
    const std::string scheme(reference_scheme_pattern);
    static const std::vector<Pass> table = {
        {PictureStep::pass_1, "<IMG .*?\"" + scheme + "(.*?)\".*?>", &ItemRecord::desc, true,
         false},
        {PictureStep::pass_2, "\\<img\\>" + scheme + "(.*?)\\<\\/img\\>",
         &ItemRecord::wireless_desc, false, false},
        {PictureStep::pass_3, "background=\"\"" + scheme + "(.*?)\"\"", &ItemRecord::desc, true,
         true},
    };
    return table;
}

PictureReference reference(const PatternSearch& search, int i) {
    return {search.submatch_text(i, 1), search.submatch_text(i, 2)};
}

bool skipped(const PictureReference& reference, const PictureJob& job) {
    return job.picture_mode == 2 && !in_own_space(reference.rest, job.own_hosts);
}

// The addresses of the search's m matches that the pass will fetch, in order.
std::vector<std::string> fetched_addresses(const PatternSearch& search, int m,
                                           const PictureJob& job) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= m; ++i) {
        const PictureReference found = reference(search, i);
        if (!skipped(found, job)) {
            addresses.push_back(fetch_address(found));
        }
    }
    return addresses;
}

std::vector<std::string> pass_addresses(const Pass& pass, const std::string& text,
                                        PatternSearch& search, const PictureJob& job) {
    search.compile(pass.pattern);
    return fetched_addresses(search, search.find_all(text), job);
}

void expect(const PictureJob& job, PictureStep step, const std::vector<std::string>& addresses) {
    if (job.source != nullptr && !job.source->expects(step)) {
        job.source->expect(step, addresses);
    }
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
            job_.log->add(gbk(" 线程：") + std::to_string(job_.thread_number) + gbk("  第:") +
                          std::to_string(job_.row_number) + "/" + std::to_string(job_.run_total) +
                          gbk(" 个宝贝 描述过长或格式异常，描述图片只读取了一部分！\r\n"));
        }
    }

private:
    void line(const std::string& middle, const std::string& before, int i, int m,
              const std::string& after) const {
        if (job_.log == nullptr) {
            return;
        }
        job_.log->add(gbk(" 线程：") + std::to_string(job_.thread_number) + middle +
                      std::to_string(job_.row_number) + "/" + std::to_string(job_.run_total) +
                      gbk(" 个宝贝 描述图片 ") + before + std::to_string(i) + "/" +
                      std::to_string(m) + after + "\r\n");
    }
    const PictureJob& job_;
};

// The failure of a picture that could not be written ends the pass.
std::optional<std::string> run_pass(const Pass& pass, ItemRecord& item, PatternSearch& search,
                                    const PictureJob& job, const std::string& item_folder) {
    std::string& text = item.*(pass.text);
    search.compile(pass.pattern);
    const int m = search.find_all(text);
    const PassLog log(job);
    if (search.cut_short()) {
        log.cut_short();
    }
    if (m == 0) {
        return std::nullopt;
    }
    if (job.source != nullptr && !job.source->expects(pass.step)) {
        expect(job, pass.step, fetched_addresses(search, m, job));
    }
    for (int i = 1; i <= m; ++i) {
        if (stopped(job)) {
            return std::nullopt;
        }
        // As found before this pass changed the text.
        const PictureReference found = reference(search, i);
        if (skipped(found, job)) {
            log.skipped(i, m);
            continue;
        }
        log.downloading(i, m);
        const std::string address = fetch_address(found);
        auto fetch = [&](std::string& name) {
            std::string bytes = fetch_picture(job, PictureTransport::request_object, address);
            if (needs_web_request(bytes)) {
                bytes = fetch_picture(job, PictureTransport::web_request, address);
            }
            name = description_picture_name(found.rest, bytes);
            return bytes;
        };
        // The reference names the file only once it is written.
        auto keep = [&](const std::string& name, const std::string& bytes) {
            const std::string local = item_folder + "/" + name;
            std::optional<std::string> failure = write_picture_file(local, bytes);
            if (!failure) {
                text = replace_reference(text, found,
                                         pass.file_scheme ? file_reference(local) : local);
            }
            return failure;
        };
        auto cut = [&] { text = replace_reference(text, found, ""); };
        std::string name;
        const std::string bytes = fetch(name);
        if (stopped(job)) {
            return std::nullopt;  // a fetch the stop broke off is no failed picture
        }
        if (!bytes.empty()) {
            if (auto failure = keep(name, bytes)) {
                return failure;
            }
            continue;
        }
        if (job.failure_policy == 2) {
            cut();
            log.deleted(i, m);
        } else if (job.failure_policy == 3) {
            log.again(i, m);
            const std::string second = fetch(name);
            if (stopped(job)) {
                return std::nullopt;
            }
            if (!second.empty()) {
                if (auto failure = keep(name, second)) {
                    return failure;
                }
            } else {
                cut();
                if (pass.logs_second_failure) {
                    log.deleted_after_retry(i, m);
                }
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

std::optional<std::string> download_description_pictures(ItemRecord& item, PatternSearch& search,
                                                         const PictureJob& job) {
    if (job.picture_mode <= 0) {
        return std::nullopt;
    }
    const std::string item_folder = job.picture_folder + "/" + title_folder(item.title);
    for (const Pass& pass : passes()) {
        if (auto failure = run_pass(pass, item, search, job, item_folder)) {
            return failure;
        }
    }
    return std::nullopt;
}

void expect_item_pictures(const ItemRecord& item, const XmlDocument& answer, PatternSearch& search,
                          const PictureJob& job) {
    if (job.source == nullptr) {
        return;
    }
    if (job.picture_mode > 0) {
        const std::vector<std::string> first = pass_addresses(passes()[0], item.desc, search, job);
        expect(job, PictureStep::pass_1, first);
        expect(job, PictureStep::pass_2,
               pass_addresses(passes()[1], item.wireless_desc, search, job));
        // Pass 3 reads desc as pass 1 leaves it: known now only when pass 1
        // rewrites nothing.
        if (first.empty()) {
            expect(job, PictureStep::pass_3, pass_addresses(passes()[2], item.desc, search, job));
        }
    }
    const std::string base = "item_get_response/item/";
    int found = 0;
    auto urls = [&](const std::string& list) {
        std::vector<std::string> addresses;
        const int count = answer.child_count(base + list, found);
        for (int i = 1; i <= count; ++i) {
            addresses.push_back(answer_picture_address(
                answer.get_text(base + list + "/@" + std::to_string(i) + "/url")));
        }
        return addresses;
    };
    expect(job, PictureStep::main_pictures, urls("item_imgs"));
    expect(job, PictureStep::property_pictures, urls("prop_imgs"));
}

ItemPictures download_item_pictures(ItemRecord& item, const XmlDocument& answer,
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
    const std::string base = "item_get_response/item/";
    int found = 0;
    // The picture's file name, once its bytes are on the disk; empty when
    // it did not arrive, or the steps end (`pictures` says why).
    auto save = [&](const std::string& address) -> std::string {
        std::string bytes = fetch_picture(job, PictureTransport::web_request, address);
        if (bytes.empty() && !stopped(job)) {
            bytes = fetch_picture(job, PictureTransport::web_request, address);  // once more
        }
        if (stopped(job)) {
            pictures.stopped = true;
            return {};
        }
        if (bytes.empty()) {
            pictures.missing.push_back(address);
            log(gbk("  第：") + k + "/" + total + gbk(" 个宝贝 ") + missing_picture_text(address) +
                "\r\n");
            return {};
        }
        const std::string name = main_picture_name(item.title, item.num_iid, *job.clock);
        pictures.write_failure = write_picture_file(job.picture_folder + "/" + name, bytes);
        return pictures.write_failure ? std::string() : name;
    };
    auto ended = [&pictures] { return pictures.stopped || pictures.write_failure; };

    log(gbk("  开始下载 第：") + k + "/" + total + gbk("  个宝贝   宝贝主图数据！\r\n"));
    pictures.main_listed = answer.child_count(base + "item_imgs", found);
    const std::string position_code = job.package_layout == 4 ? ":0:" : ":1:";
    for (int i = 1; i <= pictures.main_listed; ++i) {
        log(gbk("  正在下载 第：") + std::to_string(i) + "/" +
            std::to_string(pictures.main_listed) + gbk("  张 宝贝主图数据... \r\n"));
        const std::string name = save(answer_picture_address(
            answer.get_text(base + "item_imgs/@" + std::to_string(i) + "/url")));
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

    log(gbk("  开始下载 第：") + k + "/" + total + gbk("  个宝贝   销售属性图片数据！\r\n"));
    const int props = answer.child_count(base + "prop_imgs", found);
    const std::string property_code = job.layout_4x_selected ? ":1:0:" : ":2:0:";
    for (int i = 1; i <= props; ++i) {
        log(gbk("  正在下载 第：") + std::to_string(i) + "/" + std::to_string(props) +
            gbk("  张 销售属性图片数据... \r\n"));
        const std::string entry = base + "prop_imgs/@" + std::to_string(i);
        const std::string name = save(answer_picture_address(answer.get_text(entry + "/url")));
        if (ended()) {
            return pictures;
        }
        if (!name.empty()) {
            item.picture_list +=
                name.substr(0, 32) + property_code + answer.get_text(entry + "/properties") + "|;";
        }
    }
    log(gbk("  下载完毕 第：") + k + "/" + total + gbk("  个宝贝   销售属性图片数据！\r\n"));
    return pictures;
}

}  // namespace quorvane
