/*
 * Downloads an item's pictures and points its descriptions at the local copies. Each description
 * pass runs one pattern over desc or wireless_desc and fetches every captured address, through
 * job.source or a live fetch. It writes the bytes through a temporary file and rewrites the
 * references in the text, and job.failure_policy decides what an empty fetch does.
 * expect_item_pictures announces the same addresses in the order the download steps later ask for
 * them, so the two must stay in step. download_item_pictures fetches main and sale-property
 * pictures named in the XML answer and builds picture_list.
 */
#include "collect/picture_download.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>

#include "collect/picture_file.h"
#include "text/gbk_conversion.h"
#include "text/gbk_search.h"
#include "text/md5.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// A job without a cancel token never counts as stopped.
bool stopped(const PictureJob& job) { return job.cancel != nullptr && job.cancel->cancelled(); }

std::string fetch_picture(const PictureJob& job, PictureTransport transport,
                          const std::string& address) {
    if (job.source != nullptr) {
        return job.source->fetch(transport, address);
    }
    // Without a source, each picture is fetched live, bounded by the job's cancel token and
    // deadline.
    return LivePictures({job.cancel, job.deadline}).fetch(transport, address);
}

fs::path file_system_path(const std::string& gbk_path) { return fs::path(gbk_to_utf8(gbk_path)); }

// Through a temporary file beside it, so the file is never seen
// half-written, even when two workers write the same picture at once.
void write_bytes(const std::string& gbk_path, const std::string& bytes) {
    static std::atomic<uint64_t> serial{0};
    const fs::path path = file_system_path(gbk_path);
    fs::path temporary = path;
    // The process id plus a per-process atomic counter keeps workers in different threads or
    // processes from sharing one temporary name.
    temporary += ".part" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // good() after close covers failures in opening, writing and closing alike.
        written = out.good();
    }
    std::error_code error;
    if (written) {
        fs::rename(temporary, path, error);
    }
    // The error_code overloads do not throw. After a failed write or rename the temporary is
    // removed, and the target keeps whatever it held before.
    if (!written || error) {
        fs::remove(temporary, error);
    }
}

// "file://" + an absolute path reads "file:///...", as on every platform.
std::string file_reference(const std::string& path) {
    return (path.empty() || path[0] != '/' ? "file:///" : "file://") + path;
}

struct Pass {
    PictureStep step;
    const char* pattern;
    std::string ItemRecord::*text;
    bool file_scheme;
    bool logs_second_failure;
};

const Pass passes[] = {
    {PictureStep::pass_1, "<IMG .*?\"http://(.*?)\".*?>", &ItemRecord::desc, true, false},
    {PictureStep::pass_2, "\\<img\\>http://(.*?)\\<\\/img\\>", &ItemRecord::wireless_desc, false,
     false},
    {PictureStep::pass_3, "background=\"\"http://(.*?)\"\"", &ItemRecord::desc, true, true},
};

bool skipped(const std::string& s, const PictureJob& job) {
    // Mode 2 skips every address that does not contain "taobao". Other modes skip none.
    return job.picture_mode == 2 && find_text(s, "taobao") == not_found;
}

std::string picture_address(const std::string& s) { return "http://" + replace_all(s, "amp;", ""); }

// The addresses of the search's m matches that the pass will fetch, in order.
std::vector<std::string> fetched_addresses(const PatternSearch& search, int m,
                                           const PictureJob& job) {
    std::vector<std::string> addresses;
    // Matches are numbered from 1, and submatch 1 is the captured address.
    for (int i = 1; i <= m; ++i) {
        const std::string s = search.submatch_text(i, 1);
        if (!skipped(s, job)) {
            addresses.push_back(picture_address(s));
        }
    }
    return addresses;
}

std::vector<std::string> pass_addresses(const Pass& pass, const std::string& text,
                                        PatternSearch& search, const PictureJob& job) {
    // The search object is shared, so this compile replaces whatever pattern it held before.
    search.compile(pass.pattern);
    return fetched_addresses(search, search.find_all(text), job);
}

void expect(const PictureJob& job, PictureStep step, const std::vector<std::string>& addresses) {
    // A step the source already expects is not announced again. This matters because both
    // expect_item_pictures and run_pass call this.
    if (job.source != nullptr && !job.source->expects(step)) {
        job.source->expect(step, addresses);
    }
}

// One line of a description pass: " 线程：n" + `middle` + "k/T 个宝贝 描述图片 "
// + `before` + "i/m" + `after`.
class PassLog {
public:
    // Holds a reference to the job, so a PassLog must not outlive it.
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
        // For thread 2, row 5 of 40 and picture 3 of 7, the downloading line reads " 线程：2
        // 正在下载第:5/40 个宝贝 描述图片 3/7".
        job_.log->add(gbk(" 线程：") + std::to_string(job_.thread_number) + middle +
                      std::to_string(job_.row_number) + "/" + std::to_string(job_.run_total) +
                      gbk(" 个宝贝 描述图片 ") + before + std::to_string(i) + "/" +
                      std::to_string(m) + after + "\r\n");
    }
    const PictureJob& job_;
};

void run_pass(const Pass& pass, ItemRecord& item, PatternSearch& search, const PictureJob& job,
              const std::string& item_folder) {
    // The member pointer picks desc or wireless_desc, and the pass rewrites that text in place.
    std::string& text = item.*(pass.text);
    search.compile(pass.pattern);
    const int m = search.find_all(text);
    const PassLog log(job);
    // A cut-short search is only logged. The matches it did find are still fetched.
    if (search.cut_short()) {
        log.cut_short();
    }
    if (m == 0) {
        return;
    }
    // A step the source does not know yet, such as pass 3 after pass 1 rewrote desc, is announced
    // now from this search's matches, before any fetch.
    if (job.source != nullptr && !job.source->expects(pass.step)) {
        expect(job, pass.step, fetched_addresses(search, m, job));
    }
    std::error_code error;
    // A folder that cannot be made is not reported here.
    fs::create_directories(file_system_path(item_folder), error);
    for (int i = 1; i <= m; ++i) {
        if (stopped(job)) {
            return;
        }
        const std::string s =
            search.submatch_text(i, 1);  // as found before this pass changed the text
        if (skipped(s, job)) {
            log.skipped(i, m);
            continue;
        }
        log.downloading(i, m);
        const std::string address = picture_address(s);
        auto fetch = [&](std::string& name) {
            // The request-object transport goes first, and the web-request transport is tried only
            // when needs_web_request says so. The file name comes from the address and the bytes.
            std::string bytes = fetch_picture(job, PictureTransport::request_object, address);
            if (needs_web_request(bytes)) {
                bytes = fetch_picture(job, PictureTransport::web_request, address);
            }
            name = description_picture_name(s, bytes);
            return bytes;
        };
        auto keep = [&](const std::string& name, const std::string& bytes) {
            const std::string local = item_folder + "/" + name;
            // Every occurrence of the address is replaced, ignoring ASCII case, so repeats of one
            // address all point to the same local file.
            text =
                replace_all(text, "http://" + s, pass.file_scheme ? file_reference(local) : local,
                            Case::ignore_ascii);
            write_bytes(local, bytes);
        };
        auto cut = [&] { text = replace_all(text, "http://" + s, "", Case::ignore_ascii); };
        std::string name;
        const std::string bytes = fetch(name);
        if (stopped(job)) {
            return;  // a fetch the stop broke off is no failed picture
        }
        // Non-empty bytes are kept whatever the failure policy.
        if (!bytes.empty()) {
            keep(name, bytes);
            continue;
        }
        // Any policy other than 2 or 3 leaves the reference in the text and writes no file.
        if (job.failure_policy == 2) {
            cut();
            log.deleted(i, m);
        } else if (job.failure_policy == 3) {
            log.again(i, m);
            // With a source, this second fetch takes the next answer queued for the same transport
            // and address.
            const std::string second = fetch(name);
            if (stopped(job)) {
                return;
            }
            if (!second.empty()) {
                keep(name, second);
            } else {
                cut();
                // Passes 1 and 2 remove the reference without a log line.
                if (pass.logs_second_failure) {
                    log.deleted_after_retry(i, m);
                }
            }
        }
    }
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
        // "A/B.C" gives "ABC", and "a b:c" gives "abc". A two-byte character is kept whole.
        const size_t length = is_gbk_pair(title, pos) ? 2 : 1;
        const std::string_view character(title.data() + pos, length);
        if (length == 2 || removed.find(character[0]) == std::string_view::npos) {
            folder.append(character);
        }
        pos += length;
    }
    return folder;
}

void download_description_pictures(ItemRecord& item, PatternSearch& search, const PictureJob& job) {
    // With mode 0 or below, the descriptions stay untouched.
    if (job.picture_mode <= 0) {
        return;
    }
    // Items with the same cleaned title share one folder.
    const std::string item_folder = job.picture_folder + "/" + title_folder(item.title);
    for (const Pass& pass : passes) {
        run_pass(pass, item, search, job, item_folder);
    }
}

void expect_item_pictures(const ItemRecord& item, const XmlDocument& answer, PatternSearch& search,
                          const PictureJob& job) {
    if (job.source == nullptr) {
        return;
    }
    if (job.picture_mode > 0) {
        // pass_addresses applies the same skip test as run_pass, so the expected list matches the
        // fetches one for one.
        const std::vector<std::string> first = pass_addresses(passes[0], item.desc, search, job);
        expect(job, PictureStep::pass_1, first);
        expect(job, PictureStep::pass_2,
               pass_addresses(passes[1], item.wireless_desc, search, job));
        // Pass 3 reads desc as pass 1 leaves it: known now only when pass 1
        // rewrites nothing.
        if (first.empty()) {
            expect(job, PictureStep::pass_3, pass_addresses(passes[2], item.desc, search, job));
        }
    }
    // Main and property pictures are expected even with picture_mode 0, because
    // download_item_pictures runs whatever the mode is.
    const std::string base = "item_get_response/item/";
    int found = 0;
    // For list "item_imgs", picture 2's address is read from
    // "item_get_response/item/item_imgs/@2/url".
    auto urls = [&](const std::string& list) {
        std::vector<std::string> addresses;
        const int count = answer.child_count(base + list, found);
        for (int i = 1; i <= count; ++i) {
            addresses.push_back(answer.get_text(base + list + "/@" + std::to_string(i) + "/url"));
        }
        return addresses;
    };
    expect(job, PictureStep::main_pictures, urls("item_imgs"));
    expect(job, PictureStep::property_pictures, urls("prop_imgs"));
}

void download_item_pictures(ItemRecord& item, const XmlDocument& answer, const PictureJob& job) {
    const std::string k = std::to_string(job.row_number);
    const std::string total = std::to_string(job.run_total);
    auto log = [&job](const std::string& line) {
        if (job.log != nullptr) {
            job.log->add(line);
        }
    };
    // picture_list is rebuilt from scratch on each call.
    item.picture_list.clear();
    const std::string base = "item_get_response/item/";
    int found = 0;

    log(gbk("  开始下载 第：") + k + "/" + total + gbk("  个宝贝   宝贝主图数据！\r\n"));
    const int mains = answer.child_count(base + "item_imgs", found);
    // Layout 4 uses ":0:", and any other layout uses ":1:".
    const std::string position_code = job.package_layout == 4 ? ":0:" : ":1:";
    for (int i = 1; i <= mains; ++i) {
        log(gbk("  正在下载 第：") + std::to_string(i) + "/" + std::to_string(mains) +
            gbk("  张 宝贝主图数据... \r\n"));
        const std::string name = main_picture_name(item.title, item.num_iid, *job.clock);
        // In layout 5 the first main picture adds the name's first 32 characters followed by
        // ":1:0:|;".
        item.picture_list += name.substr(0, 32) + position_code + std::to_string(i - 1) + ":|;";
        const std::string bytes =
            fetch_picture(job, PictureTransport::web_request,
                          answer.get_text(base + "item_imgs/@" + std::to_string(i) + "/url"));
        // On a stop the entry is already in picture_list, but no file is written.
        if (stopped(job)) {
            return;
        }
        // Written whatever the bytes are, empty ones included.
        write_bytes(job.picture_folder + "/" + name, bytes);
    }
    log(gbk("  下载完毕 第：") + k + "/" + total + gbk("  个宝贝   宝贝主图数据！\r\n"));

    log(gbk("  开始下载 第：") + k + "/" + total + gbk("  个宝贝   销售属性图片数据！\r\n"));
    const int props = answer.child_count(base + "prop_imgs", found);
    // Chosen by layout_4x_selected rather than package_layout. Each entry is 32 name characters,
    // then the code, then the properties text, then "|;".
    const std::string property_code = job.layout_4x_selected ? ":1:0:" : ":2:0:";
    for (int i = 1; i <= props; ++i) {
        log(gbk("  正在下载 第：") + std::to_string(i) + "/" + std::to_string(props) +
            gbk("  张 销售属性图片数据... \r\n"));
        const std::string name = main_picture_name(item.title, item.num_iid, *job.clock);
        const std::string entry = base + "prop_imgs/@" + std::to_string(i);
        item.picture_list +=
            name.substr(0, 32) + property_code + answer.get_text(entry + "/properties") + "|;";
        const std::string bytes =
            fetch_picture(job, PictureTransport::web_request, answer.get_text(entry + "/url"));
        if (stopped(job)) {
            return;
        }
        write_bytes(job.picture_folder + "/" + name, bytes);
    }
    log(gbk("  下载完毕 第：") + k + "/" + total + gbk("  个宝贝   销售属性图片数据！\r\n"));
}

}  // namespace quorvane
