// quorvane-cli add: recognise addresses into a list file.
#include <filesystem>
#include <iostream>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/list_use.h"
#include "collect/run_configuration.h"
#include "itemlist/address_recognition.h"
#include "itemlist/list_entry.h"
#include "itemlist/list_file.h"
#include "text/gbk_conversion.h"

namespace quorvane::cli {
namespace {

int bad_arguments(const std::string& reason) {
    std::cerr << "quorvane-cli add: " << reason << "\n";
    return 2;
}

// The rows found are not written: a file the seller has cannot be replaced
// by one that holds only them.
int unreadable_list(const std::string& error) {
    std::cerr << "quorvane-cli add: cannot read " << error << "; the list file is left as it is\n";
    return 2;
}

}  // namespace

int add_command(const std::vector<std::string>& arguments, const ListLockWait& lock_wait) {
    std::optional<std::string> run_dir;
    std::string mode_text;
    std::string list_file;
    bool append = false;
    std::vector<std::string> addresses;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string& target) { return take_value(arguments, i, target); };
        if (a == "--run-dir") {
            if (!value(run_dir.emplace())) return bad_arguments("--run-dir needs a folder");
        } else if (a == "--mode") {
            if (!value(mode_text)) return bad_arguments("--mode needs single, category or shop");
        } else if (a == "--list") {
            if (!value(list_file)) return bad_arguments("--list needs a file");
        } else if (a == "--append") {
            append = true;
        } else if (a.rfind("--", 0) == 0) {
            return bad_arguments("unknown option " + a);
        } else {
            addresses.push_back(a);
        }
    }
    InputMode mode = InputMode::none;
    if (mode_text == "single") {
        mode = InputMode::single;
    } else if (mode_text == "category") {
        mode = InputMode::category;
    } else if (mode_text == "shop") {
        mode = InputMode::shop;
    } else {
        return bad_arguments("--mode must be single, category or shop");
    }
    if (list_file.empty()) {
        return bad_arguments("--list is required");
    }
    if (addresses.empty()) {
        return bad_arguments("no address given");
    }
    const std::filesystem::path dir = run_dir_of(run_dir);
    for (const auto& [what, path] :
         {std::pair<std::string, std::filesystem::path>{"--list", list_file},
          {run_dir ? "--run-dir" : "the run directory", dir}}) {
        if (const std::optional<std::string> refused = refused_path_line(what, path)) {
            return bad_arguments(*refused);
        }
    }

    // A window's kept list would be rewritten over the rows added.
    const ListUse use = use_list_file(list_file, "--list " + list_file, "quorvane-cli add: ");
    if (!use.refusal.empty()) {
        return bad_arguments(use.refusal + "; close the window or use another list file");
    }
    // Refused before any crawling; checked again under the lock when writing.
    if (append) {
        if (const ListFileBytes existing = read_list_bytes(list_file);
            existing.state == ListFileBytes::State::unreadable) {
            return unreadable_list(existing.error);
        }
    }

    const TrustedEndpoints trusted = load_trusted_endpoints(dir);
    const Duplicates duplicates = load_duplicates(dir);
    print_warnings(trusted.warnings, "quorvane-cli add: ");
    const MarketplaceEndpoints& endpoints = trusted.endpoints;
    ItemList list;
    RunLog log;
    log.subscribe(print_log_line);
    {
        // Each address crawls on its own while the next is recognised.
        ShopCrawler crawler(list, log, endpoints);
        ListContext context{list, log, crawler, endpoints, {}};
        context.duplicates = duplicates;
        for (const std::string& address : addresses) {
            add_to_list(context, mode, utf8_to_gbk(address));
        }
        crawler.wait();
    }
    const std::vector<ItemRowCells> added = list.rows();
    if (added.empty()) {
        std::cout << "rows added: 0\n";
        return 1;  // the list file stays as it was
    }
    ListLockWait wait = lock_wait;
    wait.notice = [&list_file] {
        std::cerr << "quorvane-cli add: waiting for " << ListFileLock::lock_path(list_file).string()
                  << ": another program is changing " << list_file << "\n";
    };
    if (!append) {
        if (!write_list_file(added, list_file, wait)) {
            std::cerr << "quorvane-cli add: cannot write " << list_file << "\n";
            return 1;
        }
        std::cout << "rows added: " << added.size() << "\n";
    } else {
        const ListFileChange change = append_to_list_file(list_file, added, duplicates, wait);
        switch (change.status) {
            case ListFileChange::Status::written:
                break;
            case ListFileChange::Status::not_read:
                return unreadable_list(change.error);
            case ListFileChange::Status::not_locked:
            case ListFileChange::Status::busy:
            case ListFileChange::Status::not_written:
                std::cerr << "quorvane-cli add: cannot append to " << list_file << ": "
                          << change.error << "\n";
                return 1;
        }
        if (change.unreadable_lines > 0) {
            std::cerr << "quorvane-cli add: " << change.unreadable_lines << " line(s) of "
                      << list_file << " are not list rows; they stay in the file as they are\n";
        }
        // The ids the file listed already: said as the window's log says it.
        log_duplicates(log, change.duplicates);
        const size_t appended = added.size() - static_cast<size_t>(change.duplicates);
        std::cout << "rows added: " << appended << "\n";
        if (appended == 0) {
            return 1;
        }
    }
    std::cout << "list file: " << std::filesystem::absolute(list_file).string() << "\n";
    return 0;
}

}  // namespace quorvane::cli
