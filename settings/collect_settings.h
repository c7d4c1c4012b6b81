#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_document.h"
#include "settings/own_hosts.h"
#include "settings/run_directory.h"
#include "text/file_bytes.h"
#include "text/time_text.h"

// The collection options: the configuration page's controls as a model a
// front end binds to, the applied values the engine reads, and the
// settings file that holds them (options/options.ini under the run folder).
// Texts are GBK.
namespace quorvane {

// The three items of the failure-policy choice box, in order.
std::string failure_choice_text(int policy);  // 1..3
// The policy a choice text names, 1..3; 0 when it names none.
int failure_choice_policy(const std::string& choice);

// The page's controls.
struct SettingsPage {
    bool download_pictures = true;                        // "下载描述图片"
    bool taobao_only = false;                             // "只下载淘宝空间图片"
    bool taobao_only_enabled = true;                      // set only at load
    std::string failure_choice = failure_choice_text(3);  // the choice box's text
    bool price_adjust = false;                            // "价格调整"
    std::string price_percent = "100";
    std::string price_decimals = "0";  // "保留小数位"
    bool stock_uniform = false;        // "库存统一为"
    std::string stock_value = "100";
    std::array<std::string, 3> replace_from;
    std::array<std::string, 3> replace_to;
    bool layout_4x = false;  // "生成淘宝助理4.X数据" selected, else 5.X
};

// Values that change only at load and on save.
struct AppliedSettings {
    int picture_mode = 0;    // 0 none, 1 any host, 2 the marketplace's picture space only
    int failure_policy = 0;  // 1 keep, 2 delete, 3 retry then delete; 0 before a load
    int package_layout = 0;  // 4 or 5; 0 before a load
    // What marks the picture space for picture_mode 2 ([DL_PIC] own_hosts).
    std::vector<std::string> own_hosts = default_own_hosts();

    bool operator==(const AppliedSettings&) const = default;
};

// Reads every key from the settings file's document; a missing key gives
// its missing value.
void load_settings(const IniDocument& options, SettingsPage& page, AppliedSettings& applied);

enum class SaveOutcome {
    saved,              // "已经保存！"
    no_failure_policy,  // "请设置图片下载失败处理方式": nothing written
    write_failed,       // the file is as it was
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::saved;
    // saved: whether the folder was flushed (a warning when not);
    // write_failed: why the file could not be written.
    FileReplacement file;
};

// "保存配置": checks the page, then writes every key in one replacement of
// the file (other sections and keys kept), so a save is whole or nothing.
// Line breaks are removed from the page's texts first (they would split a
// key's line). The applied values change only when the file was written;
// own_hosts, which the page does not show, is then read from the file again.
SaveResult save_settings(const std::filesystem::path& file, SettingsPage& page,
                         AppliedSettings& applied);

// The output path and what is derived from it.
struct OutputPath {
    std::string path;       // GBK text, as the path box shows it
    std::string folder;     // up to and including the last "/"
    std::string base_name;  // the name part before its first "."
};

OutputPath split_output_path(std::string_view path);

// run folder + "/csv" + the seconds time stamp + ".csv".
OutputPath default_output_path(std::string_view run_dir, const LocalTime& now);

// A path the user chose: ".csv" is added when the whole path has no "."; an
// empty base name is refused ("请检查文件名是否正确！") and empties the box.
struct ChosenPath {
    OutputPath output;
    bool accepted = false;
};
ChosenPath choose_output_path(std::string_view chosen);

// What both front ends say of a refused path: "请检查文件名是否正确！".
std::string refused_output_path_text();

}  // namespace quorvane
