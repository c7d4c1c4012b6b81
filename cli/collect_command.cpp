// quorvane-cli collect: run a list file into a data package.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <variant>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/list_use.h"
#include "cli/progress_figures.h"
#include "cli/progress_line.h"
#include "collect/run/collection_run.h"
#include "collect/setup/run_configuration.h"
#include "collect/run/run_texts.h"
#include "collect/run/unfinished_run.h"
#include "itemlist/list_file.h"
#include "settings/collect_settings.h"
#include "settings/package_name.h"
#include "text/file_bytes.h"
#include "text/file_error.h"
#include "text/gbk_conversion.h"

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;

int bad_input(const std::string& reason) {
    std::cerr << "quorvane-cli collect: " << reason << "\n";
    return 2;
}

// What every run of one command shares.
struct RunInputs {
    LiveOptions& options;
    const RunConfiguration& configuration;
    const ListLockWait& lock_wait;
    ProgressLine& line;  // everything a run prints while it goes passes through it
    bool quiet = false;
};

ListLockWait lock_wait_for(const fs::path& list_file, const RunInputs& inputs) {
    ListLockWait wait = inputs.lock_wait;
    wait.notice = [list_file, &line = inputs.line] {
        line.above([&] {
            std::cerr << "quorvane-cli collect: waiting for "
                      << ListFileLock::lock_path(list_file).string()
                      << ": another program is changing " << list_file.string() << "\n";
        });
    };
    return wait;
}

// "  id  title  reason" of a failed or warned item.
void print_item_line(const ItemRowCells& cells, const std::string& gbk_reason) {
    std::cout << "  " << gbk_to_utf8(cells[column_item_id]) << "  "
              << gbk_to_utf8(cells[column_title]) << "  " << gbk_to_utf8(gbk_reason) << "\n";
}

struct CollectOptions {
    std::optional<std::string> run_dir;
    std::string list_file;
    std::string output;
    bool overwrite = false;
    bool resume = false;
    bool no_resume = false;
    bool quiet = false;  // the operation record's lines left out
    bool resuming() const { return resume || no_resume; }
};

// The options, or the exit status that refuses them.
std::variant<CollectOptions, int> parse_options(const std::vector<std::string>& arguments) {
    CollectOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string& target) { return take_value(arguments, i, target); };
        if (a == "--run-dir") {
            if (!value(options.run_dir.emplace())) return bad_input("--run-dir needs a folder");
        } else if (a == "--list") {
            if (!value(options.list_file)) return bad_input("--list needs a file");
        } else if (a == "--output") {
            if (!value(options.output)) return bad_input("--output needs a path");
        } else if (a == "--overwrite") {
            options.overwrite = true;
        } else if (a == "--resume") {
            options.resume = true;
        } else if (a == "--no-resume") {
            options.no_resume = true;
        } else if (a == "--quiet") {
            options.quiet = true;
        } else {
            return bad_input("unknown argument " + a);
        }
    }
    if (options.resume && options.no_resume) {
        return bad_input("--resume and --no-resume exclude each other");
    }
    if (options.resuming() && (!options.list_file.empty() || !options.output.empty())) {
        return bad_input(
            "a resumed run keeps its own list and package; leave out --list and --output");
    }
    if (!options.resuming() && options.list_file.empty()) {
        return bad_input("--list is required");
    }
    // Before anything is read or written: a path GBK cannot hold would be
    // written under another name.
    for (const auto& [what, path] :
         {std::pair<std::string, std::string>{"--list", options.list_file},
          {"--output", options.output}}) {
        if (path.empty()) {
            continue;
        }
        if (const std::optional<std::string> refused = refused_path_line(what, path)) {
            return bad_input(*refused);
        }
    }
    return options;
}

// The list a run takes its rows from and takes its finished rows out of.
// A resumed run whose list is gone or unreadable goes on from its
// journal's rows; what is left of them at its end goes to a new list file
// beside its package.
struct RunList {
    fs::path file;          // absolute
    bool readable = false;  // false: the rows left at the end go to a new list file
    ItemList rows;
    std::optional<ListHold> hold;  // for the run's life: no window keeps the file meanwhile
};

// Reads the list file into `list`; the exit status that refuses the
// collect when a list the seller named cannot be read, or when an open
// window keeps the list (its next change would put the finished rows back).
std::optional<int> read_run_list(RunList& list, bool resumed, const RunInputs& inputs) {
    ListUse use =
        use_list_file(list.file, (resumed ? "the run's list " : "--list ") + list.file.string(),
                      "quorvane-cli collect: ");
    if (!use.refusal.empty()) {
        return bad_input(use.refusal + (resumed ? "; close the window, then resume the run"
                                                : "; close the window or use another list file"));
    }
    list.hold = std::move(use.hold);
    const ListFileLoad load = load_list_file(list.file, lock_wait_for(list.file, inputs));
    if (load.status != ListFileLoad::Status::read) {
        if (!resumed) {
            return bad_input("cannot read " + gbk_to_utf8(file_error_text(load.error)));
        }
        std::cerr << "quorvane-cli collect: warning: the run's list cannot be read ("
                  << gbk_to_utf8(file_error_text(load.error))
                  << "); the run goes on from its journal, and the items left at its end go "
                     "to a new list file\n";
        return std::nullopt;
    }
    const ListFileContent& content = load.content;
    if (!content.unreadable_lines.empty()) {
        std::cerr << "quorvane-cli collect: " << content.unreadable_lines.size() << " line(s) of "
                  << list.file.string()
                  << " are not list rows; they stay in the file as they are\n";
    }
    list.rows.replace_rows(content.rows);
    list.readable = true;
    return std::nullopt;
}

// "<package>-rest.txt" beside the run's package (its name before any
// number), or the next free name: the list of the items left by a run
// whose own list is gone.
std::optional<fs::path> write_rest_list(const OutputPath& package,
                                        const std::vector<ItemRowCells>& rows) {
    const std::string stem = gbk_to_utf8(package.folder + package.base_name) + "-rest";
    fs::path file = stem + ".txt";
    for (int n = 2; fs::exists(file); ++n) {
        file = stem + "-" + std::to_string(n) + ".txt";
    }
    if (!replace_file_bytes(file, list_file_text(rows)).written()) {
        return std::nullopt;
    }
    return file;
}

// Starts a run with `start`, waits for its end (SIGINT or SIGTERM stop it
// and write what is finished, as "停止" with "是"), prints its totals and
// gives the exit status. With `replace_output` a lone package replaces
// the one at `path`.
int run_to_end(const RunInputs& inputs, const OutputPath& path, bool replace_output, RunList& list,
               const std::function<CollectionRun::Start(CollectionRun&)>& start) {
    ProgressLine& line = inputs.line;
    RunLog log;
    if (!inputs.quiet) {
        log.subscribe([&line](const std::string& gbk_line) {
            line.above([&] { print_log_line(gbk_line); });
        });
    }
    RunSetup setup = run_setup_from(inputs.configuration, list.rows, log, inputs.options, path);
    setup.replace_output = replace_output;
    // Each package as it is written; a list longer than one package holds
    // gives several, in list order.
    std::atomic<size_t> packages_written{0};
    setup.events.package_written = [&line, &packages_written](const OutputPath& written) {
        ++packages_written;
        line.above([&] {
            std::cout << "package: " + gbk_to_utf8(written.path) +
                             "\npictures: " + gbk_to_utf8(written.folder + written.base_name) + "\n"
                      << std::flush;
        });
    };
    if (list.readable) {
        setup.list_update = list_file_updater(list.file, lock_wait_for(list.file, inputs));
    }
    setup.list_file = list.file.string();
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigaddset(&interrupt, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);

    CollectionRun run(std::move(setup));
    const CollectionRun::Start started = start(run);
    if (started != CollectionRun::Start::started) {
        return bad_input(gbk_to_utf8(start_refusal_text(started, run.start_error())));
    }
    const auto began = std::chrono::steady_clock::now();
    line.start([&run, &packages_written, began] {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - began);
        // The first package not yet written is the one being filled.
        const std::vector<OutputPath> outputs = run.package_outputs();
        const std::string package =
            outputs.empty() ? std::string()
                            : outputs[std::min(packages_written.load(), outputs.size() - 1)].path;
        return collect_progress_figures(run.progress(), elapsed.count(), package);
    });
    const timespec tick{0, 100 * 1000 * 1000};
    while (run.running()) {
        if (sigtimedwait(&interrupt, nullptr, &tick) > 0) {
            line.above([] {
                std::cerr << "quorvane-cli collect: stopping; writing the finished items\n";
            });
            run.stop(true);
        }
    }
    run.wait();
    line.finish();  // for good: the totals follow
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
    if (!list.readable && list.rows.row_count() > 0) {
        const std::optional<fs::path> rest = write_rest_list(path, list.rows.rows());
        if (!rest) {
            std::cerr << "quorvane-cli collect: the items left could not be written to a list "
                         "file; the run's journal keeps them\n";
            return 3;
        }
        std::cout << "list: " << rest->string() << "\n";
    }
    if (!totals.list_not_updated.empty()) {
        std::cerr << "quorvane-cli collect: the package was written, but its items could not be "
                     "removed from the list ("
                  << totals.list_not_updated
                  << "); the next collect in this run directory finishes the removal\n";
        return 3;
    }
    return any_package_written(totals) && totals.every_package_written ? 0 : 1;
}

}  // namespace

int collect_command(const std::vector<std::string>& arguments, const ListLockWait& lock_wait,
                    std::chrono::milliseconds redraw_interval) {
    std::variant<CollectOptions, int> parsed = parse_options(arguments);
    if (const int* refused = std::get_if<int>(&parsed)) {
        return *refused;
    }
    const CollectOptions& options = std::get<CollectOptions>(parsed);
    const fs::path dir = run_dir_of(options.run_dir);
    if (const std::optional<std::string> refused =
            refused_path_line(options.run_dir ? "--run-dir" : "the run directory", dir)) {
        return bad_input(*refused);
    }

    RunConfigurationLoad loaded = load_run_configuration(dir);
    if (const ConfigurationError* error = std::get_if<ConfigurationError>(&loaded)) {
        std::cout << gbk_to_utf8(configuration_error_text()) << "\n";
        std::cerr << gbk_to_utf8(credentials_help_text(*error, dir)) << "\n";
        return 2;
    }
    RunConfiguration& configuration = std::get<RunConfiguration>(loaded);
    print_warnings(configuration.warnings, "quorvane-cli collect: ");
    LiveOptions live_options;
    configuration.apply_to(live_options);
    ProgressLine line(ProgressLine::wanted(STDERR_FILENO), STDERR_FILENO, redraw_interval);
    const RunInputs inputs{live_options, configuration, lock_wait, line, options.quiet};

    // At most twice: a run that did not end with every item finished (only
    // the removal of its rows from its list was left) is finished first,
    // then the collect asked for starts.
    for (;;) {
        RunLock::Claim claim = RunLock::claim(dir);
        if (claim.live) {
            return bad_input(
                "another collect is running in " + dir.string() + " (process " +
                (claim.live->pid > 0 ? std::to_string(claim.live->pid) : std::string("unknown")) +
                "); wait for it to end");
        }
        if (!claim.lock) {
            return bad_input("cannot take the run directory's lock: " +
                             gbk_to_utf8(file_error_text(claim.error)));
        }
        UnfinishedRunFind found = find_unfinished_run(std::move(*claim.lock));
        if (!found.error.empty()) {
            if (options.resuming()) {
                return bad_input(gbk_to_utf8(found.error) +
                                 "; collect --list starts a new run (the journal stays where "
                                 "it is)");
            }
            std::cerr << "quorvane-cli collect: warning: the last unfinished run cannot be "
                         "resumed: "
                      << gbk_to_utf8(found.error) << "; it stays where it is\n";
        }
        if (found.run) {
            UnfinishedRun& unfinished = *found.run;
            const bool settle = !options.resuming() && unfinished.pending_items() == 0;
            if (!options.resuming() && !settle) {
                return bad_input(
                    gbk_to_utf8(unfinished_run_question(unfinished.finished_items())) +
                    "\n  journal: " + unfinished.journal.string() +
                    "\n  add --resume to go on with it, or --no-resume to write what it "
                    "finished and put the rest back into its list");
            }
            if (settle) {
                std::cerr << "quorvane-cli collect: the last run collected every item; its "
                             "packages are written and their items leave its list first\n";
            }
            RunList list;
            list.file = fs::absolute(unfinished.list_file());
            if (const std::optional<int> refused = read_run_list(list, true, inputs)) {
                return *refused;
            }
            const OutputPath path = unfinished.contents.output;
            const bool collect_rest = options.resume;
            auto shared = std::make_shared<UnfinishedRun>(std::move(unfinished));
            const int status = run_to_end(inputs, path, false, list, [&](CollectionRun& run) {
                return run.continue_unfinished(std::move(*shared), collect_rest);
            });
            if (!settle || status != 0) {
                return status;
            }
            continue;
        }
        if (options.resuming()) {
            return bad_input("no unfinished run in " + dir.string());
        }

        RunList list;
        list.file = fs::absolute(options.list_file);
        if (const std::optional<int> refused = read_run_list(list, false, inputs)) {
            return *refused;
        }
        // A package written earlier is never replaced unless asked for: the
        // default name moves on to the next free one, a named one is refused.
        OutputPath run_dir_stem;
        run_dir_stem.folder = utf8_to_gbk(dir.string());
        const OutputPath path =
            options.output.empty()
                ? next_package_path(run_dir_stem, PackageNaming::fresh_default,
                                    system_clock().now())
                : split_output_path(utf8_to_gbk(fs::absolute(options.output).string()));
        if (path.base_name.empty()) {
            return bad_input(gbk_to_utf8(refused_output_path_text()));
        }
        if (!options.output.empty() && !options.overwrite && package_path_taken(path)) {
            return bad_input(options.output +
                             " already holds a data package or its picture folder; "
                             "choose another --output, or add --overwrite to replace it");
        }
        return run_to_end(inputs, path, options.overwrite, list,
                          [&](CollectionRun& run) { return run.start(std::move(found.lock)); });
    }
}

}  // namespace quorvane::cli
