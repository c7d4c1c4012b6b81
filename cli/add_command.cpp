// quorvane-cli add: recognise addresses into a list file.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/list_use.h"
#include "cli/progress_figures.h"
#include "cli/progress_line.h"
#include "collect/setup/run_configuration.h"
#include "itemlist/address_recognition.h"
#include "itemlist/list_entry.h"
#include "itemlist/list_file.h"
#include "text/file_error.h"
#include "text/gbk_conversion.h"

namespace quorvane::cli {
namespace {

// Exit code 2 marks arguments refused before any address is read.
int bad_arguments(const std::string& reason) {
    std::cerr << "quorvane-cli add: " << reason << "\n";
    return 2;
}

// The rows found are not written: a file the seller has cannot be replaced
// by one that holds only them.
int unreadable_list(const FileError& error) {
    std::cerr << "quorvane-cli add: cannot read " << gbk_to_utf8(file_error_text(error))
              << "; the list file is left as it is\n";
    return 2;
}

// How much of an address was read: its page, and every listing page of
// its shop or category.
enum class Reading { whole, partly, none };

// An address counts as none when its own page was not read. It counts as whole when it had no
// listing pages to crawl or its crawl read them all, and as partly when the crawl read at least
// one page. Otherwise it counts as none, including when no crawl outcome came back.
Reading reading_of(const AddOutcome& added, const std::optional<CrawlOutcome>& crawl) {
    if (!added.read) {
        return Reading::none;
    }
    if (added.pages_to_crawl == 0 || (crawl && crawl->read_whole())) {
        return Reading::whole;
    }
    return crawl && crawl->pages_read > 0 ? Reading::partly : Reading::none;
}

// 0 when every address was read whole, 1 when nothing could be read, 3
// when some of it could.
int reading_exit_code(const std::vector<Reading>& readings) {
    const auto count = [&](Reading reading) {
        return std::count(readings.begin(), readings.end(), reading);
    };
    // The caller always has at least one address. For example, {whole, whole} gives 0, {none,
    // none} gives 1, and {whole, none} or {partly} gives 3.
    if (count(Reading::whole) == static_cast<long>(readings.size())) {
        return 0;
    }
    return count(Reading::none) == static_cast<long>(readings.size()) ? 1 : 3;
}

// After the count: each address not read whole, with its unread pages and
// reasons, as the operation record words them.
void print_gaps(const std::string& address, const AddOutcome& added,
                const std::optional<CrawlOutcome>& crawl) {
    std::vector<std::string> lines;
    // A failure on the address's own page is shown instead of any crawl gaps.
    if (added.failure) {
        lines.push_back("  " + page_failure_text(*added.failure));
    } else if (crawl) {
        lines = crawl_gap_lines(*crawl);
    }
    if (lines.empty()) {
        return;
    }
    std::cout << address << ":\n";
    for (const std::string& line : lines) {
        print_log_line(line);
    }
}

}  // namespace

// Arguments are checked in full, along with whether a window holds the list, before any network
// work. Each address is then recognised and crawled, and the rows found either replace the list
// file or are appended to it under its lock. The count, then the gaps, then the file's path go to
// standard output. The exit code is 2 for refused arguments or an unreadable list, 1 when writing
// fails, and otherwise follows reading_exit_code.
int add_command(const std::vector<std::string>& arguments, const ListLockWait& lock_wait,
                const FetchSettings& fetch, std::chrono::milliseconds redraw_interval) {
    std::optional<std::string> run_dir;
    std::string mode_text;
    std::string list_file;
    bool append = false;
    bool quiet = false;  // the operation record's lines left out
    std::vector<std::string> addresses;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string& target) { return take_value(arguments, i, target); };
        // A repeated option takes the last value given; emplace() clears any earlier --run-dir
        // before the new value is stored.
        if (a == "--run-dir") {
            if (!value(run_dir.emplace())) return bad_arguments("--run-dir needs a folder");
        } else if (a == "--mode") {
            if (!value(mode_text)) return bad_arguments("--mode needs single, category or shop");
        } else if (a == "--list") {
            if (!value(list_file)) return bad_arguments("--list needs a file");
        } else if (a == "--append") {
            append = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a.rfind("--", 0) == 0) {
            return bad_arguments("unknown option " + a);
        } else {
            addresses.push_back(a);
        }
    }
    // With no --mode given, mode_text is empty and is refused below.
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

    const ListSettings settings = load_list_settings(dir);
    const Duplicates duplicates = settings.duplicates;
    print_warnings(settings.trusted.warnings, "quorvane-cli add: ");
    const MarketplaceEndpoints& endpoints = settings.trusted.endpoints;
    ItemList list;
    // Progress goes to standard error, which keeps standard output for the count, gaps and path.
    ProgressLine line(ProgressLine::wanted(STDERR_FILENO), STDERR_FILENO, redraw_interval);
    RunLog log;
    if (!quiet) {
        // Each log line is drawn above the progress line, so the two never overwrite each other.
        log.subscribe([&line](const std::string& gbk_line) {
            line.above([&] { print_log_line(gbk_line); });
        });
    }
    // Both vectors are indexed by the address's position, so outcomes stay paired with their
    // addresses whatever order the crawls end in.
    std::vector<AddOutcome> added_by(addresses.size());
    std::vector<std::optional<CrawlOutcome>> crawled(addresses.size());
    {
        // Each address crawls on its own while the next is recognised.
        ShopCrawler crawler(list, log, endpoints, fetch);
        ListContext context{list, log, crawler, endpoints, fetch};
        context.duplicates = duplicates;
        // The lock guards writes from the crawl-ended callbacks. Each callback is set anew before
        // its address, with i captured by value, so it fills only its own slot.
        std::mutex crawled_mutex;
        line.start([&crawler, &list] {
            return add_progress_figures(crawler.progress(), list.row_count());
        });
        for (size_t i = 0; i < addresses.size(); ++i) {
            context.crawl_ended = [&crawled, &crawled_mutex, i](const CrawlOutcome& outcome) {
                std::lock_guard lock(crawled_mutex);
                crawled[i] = outcome;
            };
            added_by[i] = add_to_list(context, mode, utf8_to_gbk(addresses[i]));
        }
        // Waiting here makes sure every crawl outcome has been stored before crawled is read
        // below.
        crawler.wait();
        line.finish();  // for good: the count follows
    }
    std::vector<Reading> readings;
    for (size_t i = 0; i < addresses.size(); ++i) {
        readings.push_back(reading_of(added_by[i], crawled[i]));
    }
    const auto print_all_gaps = [&] {
        for (size_t i = 0; i < addresses.size(); ++i) {
            print_gaps(addresses[i], added_by[i], crawled[i]);
        }
    };
    // This holds every row found in this invocation; with --append, rows the file already lists
    // are counted out later.
    const std::vector<ItemRowCells> added = list.rows();
    // Even without --append, an empty result leaves the list file untouched rather than emptied.
    if (added.empty()) {
        std::cout << "rows added: 0\n";  // the list file stays as it was
        print_all_gaps();
        return reading_exit_code(readings);
    }
    // The notice names the lock file, so a seller who sees the wait knows which program holds the
    // list.
    ListLockWait wait = lock_wait;
    wait.notice = [&list_file] {
        std::cerr << "quorvane-cli add: waiting for " << ListFileLock::lock_path(list_file).string()
                  << ": another program is changing " << list_file << "\n";
    };
    if (!append) {
        // Without --append, the file is replaced by the new rows alone.
        if (!write_list_file(added, list_file, wait)) {
            std::cerr << "quorvane-cli add: cannot write " << list_file << "\n";
            return 1;
        }
        std::cout << "rows added: " << added.size() << "\n";
        print_all_gaps();
    } else {
        const ListFileChange change = append_to_list_file(list_file, added, duplicates, wait);
        switch (change.status) {
            case ListFileChange::Status::written:
                break;
            case ListFileChange::Status::not_read:
                return unreadable_list(change.error);
            // Failing to lock, finding the file busy and failing to write all leave the file
            // unchanged and exit with 1.
            case ListFileChange::Status::not_locked:
            case ListFileChange::Status::busy:
            case ListFileChange::Status::not_written:
                std::cerr << "quorvane-cli add: cannot append to " << list_file << ": "
                          << gbk_to_utf8(file_error_text(change.error)) << "\n";
                return 1;
        }
        if (change.unreadable_lines > 0) {
            std::cerr << "quorvane-cli add: " << change.unreadable_lines << " line(s) of "
                      << list_file << " are not list rows; they stay in the file as they are\n";
        }
        // The ids the file listed already: said as the window's log says it.
        log_duplicates(log, change.duplicates);
        // For example, 10 rows found, of which 3 were already listed, gives "rows added: 7".
        const size_t appended = added.size() - static_cast<size_t>(change.duplicates);
        std::cout << "rows added: " << appended << "\n";
        print_all_gaps();
        if (appended == 0) {
            return reading_exit_code(readings);  // the file was left as it was
        }
    }
    // The path is printed only when the file was actually written.
    std::cout << "list file: " << std::filesystem::absolute(list_file).string() << "\n";
    return reading_exit_code(readings);
}

}  // namespace quorvane::cli
