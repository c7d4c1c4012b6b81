#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_document.h"

// The words that mark a picture address as the marketplace's own picture
// space, for "只下载淘宝空间图片". The picture space moved from taobao hosts
// to mostly alicdn ones, so the words are a setting.
namespace quorvane {

inline constexpr std::string_view default_own_hosts_text = "taobao,alicdn,tbcdn";

// The default text's words.
std::vector<std::string> default_own_hosts();

// The words of a comma-separated text, each trimmed; empty words are
// dropped. A text with no word at all gives the default words: an empty
// list would skip every picture without a word said.
std::vector<std::string> own_hosts_words(std::string_view text);

// own_hosts in the [DL_PIC] section of options.ini; a missing key gives
// the default words.
std::vector<std::string> load_own_hosts(const IniDocument& options);

}  // namespace quorvane
