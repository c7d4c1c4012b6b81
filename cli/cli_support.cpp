/*
 * Helpers shared by the command-line commands: they turn the core's GBK text into UTF-8 output,
 * step through option values, find the run directory and word path refusals and configuration
 * warnings. Each function stands alone and keeps no state between calls.
 */
#include "cli/cli_support.h"

#include <iostream>

#include "settings/run_directory.h"
#include "text/gbk_conversion.h"
#include "text/gbk_path.h"

namespace quorvane::cli {

void print_log_line(const std::string& gbk_line) {
    std::string line = gbk_to_utf8(gbk_line);
    // Strip every trailing CR and LF so the line ends in exactly one "\n": "done\r\n" prints as
    // "done" and a newline, and an empty line stays empty.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    std::cout << line << "\n" << std::flush;
}

bool take_value(const std::vector<std::string>& arguments, size_t& i, std::string& value) {
    // With {"--list"} and i = 0, 0 + 1 >= 1, so it fails and leaves i as it was.
    if (i + 1 >= arguments.size()) {
        return false;
    }
    // Moving i onto the value lets the caller's loop step past it with its own ++i.
    value = arguments[++i];
    return true;
}

}  // namespace quorvane::cli

namespace quorvane::cli {

std::filesystem::path run_dir_of(const std::optional<std::string>& given) {
    std::optional<std::filesystem::path> folder;
    if (given) {
        folder = *given;
    }
    // The given folder goes in as an override among the candidate places, and choose_run_dir picks
    // from them.
    return choose_run_dir(process_run_dir_places(folder));
}

void print_warnings(const std::vector<ConfigurationWarning>& warnings,
                    const std::string& command_prefix) {
    for (const ConfigurationWarning& warning : warnings) {
        std::cerr << command_prefix
                  << "warning: " << gbk_to_utf8(configuration_warning_text(warning)) << "\n";
    }
}

std::optional<std::string> refused_path_line(const std::string& what,
                                             const std::filesystem::path& path) {
    // The absolute path is checked, so a relative name is judged together with the current folder
    // it would be written under.
    const std::optional<GbkPathRefusal> refusal =
        gbk_path_refusal(std::filesystem::absolute(path).string());
    if (!refusal) {
        return std::nullopt;
    }
    // Each reason closes the parenthesis that the message's fixed text opens.
    const std::string why =
        refusal->reason == GbkPathRefusal::Reason::not_utf8
            ? "its name is not UTF-8); choose a name in UTF-8"
            : "it holds \"" + refusal->character + "\"); choose a name without that character";
    return what + ": " + shown_path(refusal->path) + " cannot be kept in the GBK code page (" + why;
}

}  // namespace quorvane::cli
