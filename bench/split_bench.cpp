// A list of many items collected in one run into packages of 1,000,
// beside the same list run as consecutive runs of 1,000 items each (the
// manual splitting a seller did before): wall time, items/s and peak RSS,
// each variant in a child process of its own so its peak RSS is its own.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "collect/run/collection_run.h"
#include "sandbox/sandbox.h"
#include "text/gbk_conversion.h"

namespace {

using namespace quorvane;

constexpr int picture_connections = 4;

// Runs `items` items in runs of `per_run` items; prints one row.
int collect(int items, int per_run, int latency_ms) {
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{1, items, 20, 2000, 1};
    config.faults.latency_ms = latency_ms;
    sandbox::Sandbox server(config);
    if (!server.start()) {
        return 1;
    }
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quorvane-split-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    LiveOptions options;
    options.set_applied(AppliedSettings{1, 3, 5});
    RunLog log;
    int succeeded = 0;
    int packages = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int first = 0; first < items; first += per_run) {
        ItemList list;
        const auto& catalogue = server.catalogue().items;
        for (int i = first; i < std::min(items, first + per_run); ++i) {
            const auto& item = catalogue[static_cast<size_t>(i)];
            list.append_row({item.title, item.price, "", item.num_iid});
        }
        const std::string name = "package" + std::to_string(first / per_run + 1) + ".csv";
        CollectionRun run(RunSetup{list,
                                   log,
                                   options,
                                   server.config().credentials,
                                   server.endpoints(),
                                   split_output_path(utf8_to_gbk((dir / name).string())),
                                   {},
                                   &system_clock(),
                                   {},
                                   picture_connections});
        if (run.start() != CollectionRun::Start::started) {
            return 1;
        }
        run.wait();
        succeeded += run.totals().succeeded;
        packages += static_cast<int>(run.totals().packages.size());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%7d %4d %8d %9d %9.2f %9.1f %8.1f  (%d collected)\n", items, latency_ms, per_run,
                packages, seconds, items / seconds, usage.ru_maxrss / 1024.0, succeeded);
    std::fflush(stdout);
    std::filesystem::remove_all(dir);
    server.stop();
    return 0;
}

}  // namespace

// With arguments ITEMS PER_RUN LATENCY_MS: one row. With ITEMS alone, or
// none (10,000): one run of every item at 20 ms, then runs of 1,000.
int main(int argc, char** argv) {
    if (argc == 4) {
        return collect(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
    }
    const int items = argc == 2 ? std::atoi(argv[1]) : 10000;
    std::printf("%d items of 6 requests, 5 workers, %d picture connections each\n", items,
                picture_connections);
    std::printf("%7s %4s %8s %9s %9s %9s %8s\n", "items", "ms", "per run", "packages", "seconds",
                "items/s", "peak MB");
    std::fflush(stdout);
    const std::string self = argv[0];
    const std::string all = std::to_string(items);
    for (const std::string& args : {all + " " + all + " 20", all + " 1000 20"}) {
        if (std::system((self + " " + args).c_str()) != 0) {
            return 1;
        }
    }
    return 0;
}
