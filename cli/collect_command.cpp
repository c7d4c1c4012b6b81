// quorvane-cli collect: run a list file into a data package.
#include <signal.h>

#include <filesystem>
#include <iostream>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "collect/collection_run.h"
#include "collect/run_configuration.h"
#include "collect/run_texts.h"
#include "collect/unfinished_run.h"
#include "itemlist/list_file.h"
#include "settings/collect_settings.h"
#include "settings/package_name.h"
#include "text/gbk_conversion.h"

namespace quorvane::cli {
namespace {

int bad_input(const std::string& reason) {
    std::cerr << "quorvane-cli collect: " << reason << "\n";
    return 2;
}

ListLockWait lock_wait_for(const std::string& list_file) {
    ListLockWait wait;
    wait.notice = [list_file] {
        std::cerr << "quorvane-cli collect: waiting for "
                  << ListFileLock::lock_path(list_file).string() << ": another program is changing "
                  << list_file << "\n";
    };
    return wait;
}

// "  id  title  reason" of a failed or warned item.
void print_item_line(const ItemRowCells& cells, const std::string& gbk_reason) {
    std::cout << "  " << gbk_to_utf8(cells[column_item_id]) << "  "
              << gbk_to_utf8(cells[column_title]) << "  " << gbk_to_utf8(gbk_reason) << "\n";
}

// The ids of the rows the run removed from its list: it deletes exactly
// its finished rows and keeps the order of the others.
std::vector<std::string> finished_ids(const std::vector<ItemRowCells>& before,
                                      const std::vector<ItemRowCells>& after) {
    std::vector<std::string> finished;
    size_t kept = 0;
    for (const ItemRowCells& row : before) {
        if (kept < after.size() && after[kept] == row) {
            ++kept;
        } else {
            finished.push_back(row[column_item_id]);
        }
    }
    return finished;
}

}  // namespace

int collect_command(const std::vector<std::string>& arguments) {
    std::optional<std::string> run_dir;
    std::string list_file;
    std::string output;
    bool overwrite = false;
    bool resume = false;
    bool no_resume = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string& target) { return take_value(arguments, i, target); };
        if (a == "--run-dir") {
            if (!value(run_dir.emplace())) return bad_input("--run-dir needs a folder");
        } else if (a == "--list") {
            if (!value(list_file)) return bad_input("--list needs a file");
        } else if (a == "--output") {
            if (!value(output)) return bad_input("--output needs a path");
        } else if (a == "--overwrite") {
            overwrite = true;
        } else if (a == "--resume") {
            resume = true;
        } else if (a == "--no-resume") {
            no_resume = true;
        } else {
            return bad_input("unknown argument " + a);
        }
    }
    if (resume && no_resume) {
        return bad_input("--resume and --no-resume exclude each other");
    }
    const bool resuming = resume || no_resume;
    if (resuming && (!list_file.empty() || !output.empty())) {
        return bad_input(
            "a resumed run keeps its own list and package; leave out --list and --output");
    }
    if (!resuming && list_file.empty()) {
        return bad_input("--list is required");
    }
    const std::filesystem::path dir = run_dir_of(run_dir);

    UnfinishedRunFind unfinished = find_unfinished_run(dir);
    if (!unfinished.error.empty()) {
        return bad_input(gbk_to_utf8(unfinished.error) + "; remove " +
                         unfinished_run_note(dir).string() + " to start afresh");
    }
    if (unfinished.run && !resuming) {
        return bad_input(gbk_to_utf8(unfinished_run_question(unfinished.run->finished_items())) +
                         "\n  journal: " + unfinished.run->journal.string() +
                         "\n  add --resume to go on with it, or --no-resume to write what it "
                         "finished and put the rest back into its list");
    }
    if (resuming && !unfinished.run) {
        return bad_input("no unfinished run in " + dir.string());
    }
    if (resuming) {
        list_file = unfinished.run->contents.list_file;
    }

    RunConfigurationLoad loaded = load_run_configuration(dir);
    if (const ConfigurationError* error = std::get_if<ConfigurationError>(&loaded)) {
        std::cout << gbk_to_utf8(configuration_error_text()) << "\n";
        std::cerr << gbk_to_utf8(credentials_help_text(*error, dir)) << "\n";
        return 2;
    }
    RunConfiguration& configuration = std::get<RunConfiguration>(loaded);
    print_warnings(configuration.warnings, "quorvane-cli collect: ");
    LiveOptions options;
    configuration.apply_to(options);

    // The lock is held only for this read and for the rewrite at the end,
    // so rows added to the file while the run goes on stay in it.
    ItemList list;
    if (!list_file.empty()) {
        const ListFileLoad load = load_list_file(list_file, lock_wait_for(list_file));
        if (load.status != ListFileLoad::Status::read) {
            return bad_input("cannot read " + load.error);
        }
        const ListFileContent& content = load.content;
        if (!content.unreadable_lines.empty()) {
            std::cerr << "quorvane-cli collect: " << content.unreadable_lines.size()
                      << " line(s) of " << list_file
                      << " are not list rows; they stay in the file as they are\n";
        }
        list.replace_rows(content.rows);
    }

    // A package written earlier is never replaced unless asked for: the
    // default name moves on to the next free one, a named one is refused.
    const OutputPath path =
        resuming ? unfinished.run->contents.output
        : output.empty()
            ? next_free_package_path(
                  default_output_path(utf8_to_gbk(dir.string()), system_clock().now()))
            : split_output_path(utf8_to_gbk(std::filesystem::absolute(output).string()));
    if (path.base_name.empty()) {
        return bad_input(gbk_to_utf8(refused_output_path_text()));
    }
    if (!resuming && !output.empty() && !overwrite && package_path_taken(path)) {
        return bad_input(output +
                         " already holds a data package or its picture folder; "
                         "choose another --output, or add --overwrite to replace it");
    }

    RunLog log;
    log.subscribe(print_log_line);
    RunEvents events;
    // Each package as it is written; a list longer than one package holds
    // gives several, in list order.
    events.package_written = [](const OutputPath& written) {
        std::cout << "package: " + gbk_to_utf8(written.path) +
                         "\npictures: " + gbk_to_utf8(written.folder + written.base_name) + "\n"
                  << std::flush;
    };
    RunSetup setup{list,
                   log,
                   options,
                   std::move(configuration.credentials),
                   std::move(configuration.endpoints),
                   path,
                   std::move(events),
                   &system_clock(),
                   {},
                   configuration.picture_connections};
    setup.duplicates = configuration.duplicates;
    setup.run_dir = dir;
    setup.list_file = list_file.empty() ? list_file : std::filesystem::absolute(list_file).string();
    // SIGINT stops the run and writes what is finished, as "停止" with "是".
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigaddset(&interrupt, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);

    CollectionRun run(setup);
    const CollectionRun::Start start =
        resuming ? run.resume(std::move(*unfinished.run), resume) : run.start();
    if (start != CollectionRun::Start::started) {
        return bad_input(gbk_to_utf8(start_refusal_text(start)));
    }
    // The rows as the run took them: it removes exactly its finished ones.
    const std::vector<ItemRowCells> rows_at_start = list.rows();
    const timespec tick{0, 100 * 1000 * 1000};
    while (run.running()) {
        if (sigtimedwait(&interrupt, nullptr, &tick) > 0) {
            std::cerr << "quorvane-cli collect: stopping; writing the finished items\n";
            run.stop(true);
        }
    }
    run.wait();
    const RunTotals totals = run.totals();

    for (const std::string& line : totals_lines(totals)) {
        std::cout << gbk_to_utf8(line) << "\n";
    }
    // Why each item failed, as the completion window's list shows it.
    for (const FailedItem& failed : totals.failed_items) {
        print_item_line(failed.cells, failure_text(failed.failure));
    }
    // The collected items without some of their pictures.
    for (const WarnedItem& warned : totals.warned_items) {
        for (const std::string& address : warned.missing_pictures) {
            print_item_line(warned.cells, missing_picture_text(address));
        }
    }
    for (const PackageOutcome& package : totals.packages) {
        if (!package.written) {
            std::cout << "package not written: " << gbk_to_utf8(package.output.path) << "\n";
        }
    }
    if (!any_package_written(totals) || list_file.empty()) {
        return any_package_written(totals) && totals.package_written ? 0 : 1;
    }
    // The finished rows leave the file as it is now; the rows that remain
    // (the failed ones), rows added meanwhile and lines that were not rows stay.
    const ListFileChange change = remove_from_list_file(
        list_file, finished_ids(rows_at_start, list.rows()), lock_wait_for(list_file));
    if (change.status != ListFileChange::Status::written) {
        std::cerr << "quorvane-cli collect: the package was written, but the finished items "
                     "could not be removed from "
                  << list_file << ": " << change.error << "\n";
        return 3;
    }
    return totals.package_written ? 0 : 1;
}

}  // namespace quorvane::cli
