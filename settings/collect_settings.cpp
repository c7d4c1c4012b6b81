/*
 * Moves the collection options between the settings document, the page model and the applied
 * values. load_settings reads each key from an IniDocument into SettingsPage and derives
 * AppliedSettings from the page. save_settings first strips line breaks from the page's texts,
 * then writes every key in one write_profile_values call, and recomputes the applied values only
 * after that write succeeds. Flags are stored as the GBK texts "真" and "假", the failure policy as
 * a digit from 1 to 3, and the layout as "4" or "5". The output-path helpers split a GBK path into
 * its folder and base name, and build the default or the chosen path from it.
 */
#include "settings/collect_settings.h"

#include <vector>

#include "settings/profile_file.h"
#include "text/gbk_conversion.h"
#include "text/gbk_search.h"

namespace quorvane {
namespace {

const std::string& true_text() {
    static const std::string text = gbk("真");
    return text;
}
const std::string& false_text() {
    static const std::string text = gbk("假");
    return text;
}

// A false flag is written as "假", not left out, so the key is always present after a save.
std::string flag(bool on) { return on ? true_text() : false_text(); }

// The second pair's replacement is stored under "to3" and the third's under
// "to2"; existing files depend on it.
constexpr const char* replace_to_keys[] = {"to1", "to3", "to2"};
// Index i of both arrays belongs to the same pair, so pair 2 reads "2" and "to3".
constexpr const char* replace_from_keys[] = {"1", "2", "3"};

}  // namespace

std::string failure_choice_text(int policy) {
    static const std::string items[] = {gbk("保持不变"), gbk("删除图片"),
                                        gbk("重新下载 仍失败删除")};
    // Any policy outside 1..3, 0 included, gives an empty string.
    return policy >= 1 && policy <= 3 ? items[policy - 1] : std::string();
}

int failure_choice_policy(const std::string& choice) {
    // The choice must match an item text byte for byte; added blanks or other text give 0.
    for (int policy = 1; policy <= 3; ++policy) {
        if (choice == failure_choice_text(policy)) {
            return policy;
        }
    }
    return 0;
}

void load_settings(const IniDocument& options, SettingsPage& page, AppliedSettings& applied) {
    auto text = [&options](const char* section, const char* key) {
        return options.value_or(section, key);
    };
    // The default "真" applies only when the key is missing.
    page.download_pictures = options.value_or("DL_PIC", "download", true_text()) == true_text();
    // When taobao_only is set it overrides this value with 2, even if download_pictures is off.
    applied.picture_mode = page.download_pictures ? 1 : 0;
    // There is no default here, so a missing key reads as off.
    page.taobao_only = text("DL_PIC", "taobao_only") == true_text();
    if (page.taobao_only) {
        applied.picture_mode = 2;
    }
    page.price_adjust = text("PR_INFO", "p_type") == true_text();
    page.stock_uniform = text("PR_INFO", "n_type") == true_text();
    // This is derived only from the loaded download flag. A save does not change it.
    page.taobao_only_enabled = page.download_pictures;

    const std::string fall = text("DL_PIC", "fall");
    // An empty value, from a missing key or from "fall=", selects policy 3.
    if (fall.empty()) {
        page.failure_choice = failure_choice_text(3);
        applied.failure_policy = 3;
    } else if (fall == "1" || fall == "2" || fall == "3") {
        // The digit is converted by subtracting '0'. For example, "2" gives policy 2 and the
        // second item's text.
        applied.failure_policy = fall[0] - '0';
        page.failure_choice = failure_choice_text(applied.failure_policy);
    }  // any other text changes neither the choice nor the policy

    // A missing key gives an empty box, not the struct's defaults such as "100". The texts are
    // taken as stored, with no checks.
    page.price_percent = text("PR_INFO", "price");
    page.price_decimals = text("PR_INFO", "price_num");
    page.stock_value = text("PR_INFO", "num");
    for (int i = 0; i < 3; ++i) {
        page.replace_from[static_cast<size_t>(i)] = text("REPLACE", replace_from_keys[i]);
        page.replace_to[static_cast<size_t>(i)] = text("REPLACE", replace_to_keys[i]);
    }
    // Only exactly "4" selects the 4.X layout; a missing key or any other text gives 5.
    page.layout_4x = text("SAVE", "type") == "4";
    applied.package_layout = page.layout_4x ? 4 : 5;
    applied.own_hosts = load_own_hosts(options);
}

namespace {

// A line break would end the key's line and start a line of its own in the
// file; GBK never uses CR or LF inside a character, so they go byte by byte.
void remove_line_breaks(std::string& text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
}

}  // namespace

SaveResult save_settings(const std::filesystem::path& file, SettingsPage& page,
                         AppliedSettings& applied) {
    // Everything is checked first, so a refused save writes nothing.
    if (page.failure_choice.empty()) {
        // This returns before anything is stripped, so the page is left as the user had it.
        return {SaveOutcome::no_failure_policy, {}};
    }
    // 0: the choice matches no item, so no fall key and the policy stays.
    const int policy = failure_choice_policy(page.failure_choice);
    // The page is edited in place, so afterwards it shows the texts exactly as they were written.
    for (std::string* text : {&page.price_percent, &page.price_decimals, &page.stock_value}) {
        remove_line_breaks(*text);
    }
    for (size_t i = 0; i < 3; ++i) {
        remove_line_breaks(page.replace_from[i]);
        remove_line_breaks(page.replace_to[i]);
    }

    // Keys that the file lacks are appended to their sections in this order.
    std::vector<ProfileValue> values = {
        {"DL_PIC", "download", flag(page.download_pictures)},
        {"DL_PIC", "taobao_only", flag(page.taobao_only)},
        {"PR_INFO", "p_type", flag(page.price_adjust)},
        {"PR_INFO", "n_type", flag(page.stock_uniform)},
    };
    // With policy 0 the file keeps whatever fall value it already had.
    if (policy != 0) {
        values.push_back({"DL_PIC", "fall", std::to_string(policy)});
    }
    values.push_back({"PR_INFO", "price", page.price_percent});
    values.push_back({"PR_INFO", "price_num", page.price_decimals});
    values.push_back({"PR_INFO", "num", page.stock_value});
    for (size_t i = 0; i < 3; ++i) {
        values.push_back({"REPLACE", replace_from_keys[i], page.replace_from[i]});
    }
    for (size_t i = 0; i < 3; ++i) {
        values.push_back({"REPLACE", replace_to_keys[i], page.replace_to[i]});
    }
    values.push_back({"SAVE", "type", page.layout_4x ? "4" : "5"});

    SaveResult result{SaveOutcome::saved, write_profile_values(file, values)};
    if (!result.file.written()) {
        result.outcome = SaveOutcome::write_failed;
        return result;  // the applied values stay what the file holds
    }
    // Same precedence as at load: taobao_only wins over download_pictures.
    applied.picture_mode = page.taobao_only ? 2 : page.download_pictures ? 1 : 0;
    if (policy != 0) {
        applied.failure_policy = policy;
    }
    applied.package_layout = page.layout_4x ? 4 : 5;
    // own_hosts is read from the file that was just written. read_profile turns an unreadable file
    // into an empty document, which gives the default words.
    applied.own_hosts = load_own_hosts(read_profile(file));
    return result;
}

// The dot is searched for only in the name part. For example, "a/b/shop.v1.csv" gives the folder
// "a/b/" and the base name "shop". A name with no dot, or one that starts with a dot, gives an
// empty base name.
OutputPath split_output_path(std::string_view path) {
    OutputPath output;
    output.path = std::string(path);
    const size_t slash = find_last_text(path, "/");
    const size_t name_start = slash == not_found ? 0 : slash + 1;
    output.folder = std::string(path.substr(0, name_start));
    const std::string_view name = path.substr(name_start);
    const size_t dot = find_text(name, ".");
    output.base_name = dot == not_found ? std::string() : std::string(name.substr(0, dot));
    return output;
}

OutputPath default_output_path(std::string_view run_dir, const LocalTime& now) {
    std::string path(run_dir);
    // A separator is added only when it is missing, so "/run" and "/run/" both give
    // "/run/csv<stamp>.csv".
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return split_output_path(path + "csv" + timestamp_text(TimestampForm::seconds, now) + ".csv");
}

ChosenPath choose_output_path(std::string_view chosen) {
    std::string path(chosen);
    // The whole path is searched, folders included. So "dir.v2/shop" gets no ".csv", ends up with
    // an empty base name, and is refused.
    if (find_text(path, ".") == not_found) {
        path += ".csv";
    }
    ChosenPath result;
    result.output = split_output_path(path);
    result.accepted = !result.output.base_name.empty();
    if (!result.accepted) {
        result.output.path.clear();  // the box is emptied; the folder stays as split
    }
    return result;
}

std::string refused_output_path_text() { return gbk("请检查文件名是否正确！"); }

}  // namespace quorvane
