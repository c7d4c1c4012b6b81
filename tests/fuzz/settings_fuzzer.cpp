// libFuzzer target: any bytes as options.ini, through the INI layer, the
// settings load and the endpoints load.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "marketplace/marketplace_endpoints.h"
#include "settings/collect_settings.h"
#include "settings/ini_document.h"
#include "settings/profile_file.h"

namespace {

// The loaders read a file: one per process, removed at exit.
struct OptionsFile {
    OptionsFile() { std::filesystem::create_directories(dir); }
    // Errors from remove_all go into an error_code, so this destructor, run at exit, does not
    // throw.
    ~OptionsFile() {
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
    // The folder name carries the process id, so fuzzing processes running side by side do not
    // write the same file.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("quorvane-settings-fuzz-" + std::to_string(getpid()));
    const std::filesystem::path file = dir / "options.ini";
};

const std::filesystem::path& options_file() {
    // A function-local static creates the folder once per process, on first use, and removes it
    // when statics are destroyed at exit.
    static const OptionsFile options;
    return options.file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quorvane::IniDocument document(text);
    for (const char* key : {"download", "fall", "price", "type", "item_page_host"}) {
        for (const char* section : {"DL_PIC", "PR_INFO", "SAVE", "ENDPOINTS"}) {
            (void)document.value(section, key);
        }
    }
    // An edit reads back, and keeps the other keys readable.
    const auto before = document.value("PR_INFO", "price");
    // The edited key must read back both from the document and from its text parsed again, and the
    // value of an unrelated key read before the edit must not change.
    document.set_value("SAVE", "type", "4");
    if (document.value("SAVE", "type") != "4" ||
        quorvane::IniDocument(document.text()).value("SAVE", "type") != "4" ||
        quorvane::IniDocument(document.text()).value("PR_INFO", "price") != before) {
        __builtin_trap();
    }

    {
        // The inner scope closes the stream, so every byte is flushed before read_profile opens
        // the file.
        std::ofstream out(options_file(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    quorvane::SettingsPage page;
    quorvane::AppliedSettings applied;
    const quorvane::IniDocument options = quorvane::read_profile(options_file());
    quorvane::load_settings(options, page, applied);
    // Any options file, however broken, must leave the package layout at 4 or 5.
    if (applied.package_layout != 4 && applied.package_layout != 5) {
        __builtin_trap();
    }
    const quorvane::MarketplaceEndpoints endpoints =
        quorvane::load_endpoints(options, options_file().parent_path());
    // Using the host's size in the return value keeps the endpoints load from being dropped as
    // unused.
    return static_cast<int>(endpoints.item_page_host.size()) == -1;
}
