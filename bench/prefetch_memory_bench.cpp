// Memory held by pictures fetched ahead: one item whose first main picture
// is slow, followed by 60 main pictures of 8 MB, collected with the
// run-wide cap on bytes fetched ahead and without it. Each run is a child
// process of its own, so its peak RSS is its own. Then the cost of putting
// 1,000 items' pictures on the disk before their package is written.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "bench/sandbox_collection.h"
#include "collect/pictures/picture_store.h"
#include "sandbox/sandbox.h"
#include "text/gbk_conversion.h"

namespace {

using namespace quorvane;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::filesystem::path bench_folder(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     (std::string("quorvane-") + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

int slow_picture_run(bool capped, int slow_ms) {
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{1, 1, 20, 2000, 61};
    config.picture_bytes = size_t{8} << 20;
    const sandbox::Item item = sandbox::make_catalogue(config.size, config.seed).items.front();
    config.faults.slow_paths[item.main_pictures.front().path] = slow_ms;
    sandbox::Sandbox server(config);
    if (!server.start()) {
        return 1;
    }
    const auto dir = bench_folder("prefetch-bench");
    bench::SandboxCollection collection(
        server, dir, default_picture_connections,
        capped ? default_prefetch_cap_bytes : std::numeric_limits<size_t>::max());
    CollectionRun& run = collection.run;
    const auto start = std::chrono::steady_clock::now();
    run.start();
    run.wait();
    const double seconds = seconds_since(start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-22s %9.2f %9.1f   (%d written)\n", capped ? "80 MB cap" : "no cap", seconds,
                usage.ru_maxrss / 1024.0, run.totals().succeeded);
    std::fflush(stdout);
    std::filesystem::remove_all(dir);
    server.stop();
    return 0;
}

// 13 pictures of 20 KB per item, as the collect benchmark's items have.
int flush_cost(int items) {
    const auto dir = bench_folder("flush-bench");
    const std::string folder = utf8_to_gbk((dir / "package").string());
    const std::string bytes(20 << 10, 'p');
    for (int i = 0; i < items; ++i) {
        for (int k = 0; k < 13; ++k) {
            const std::string name = "/" + std::to_string(i) + "-" + std::to_string(k) + ".tbi";
            if (write_picture_file(folder + name, bytes)) {
                return 1;
            }
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const bool flushed = !flush_picture_folder(folder).has_value();
    const double seconds = seconds_since(start);
    std::printf("flush of %d items' pictures (%d files): %.3f s%s\n", items, items * 13, seconds,
                flushed ? "" : " (failed)");
    std::filesystem::remove_all(dir);
    return flushed ? 0 : 1;
}

}  // namespace

// With arguments "capped|uncapped SLOW_MS": one row. "flush ITEMS": the
// flush cost alone. Without: the table, then the flush cost of 1,000 items.
int main(int argc, char** argv) {
    if (argc == 3) {
        const std::string what = argv[1];
        if (what == "flush") {
            return flush_cost(std::atoi(argv[2]));
        }
        return slow_picture_run(what == "capped", std::atoi(argv[2]));
    }
    std::printf("one item: its first main picture 3 s late, then 60 main pictures of 8 MB\n");
    std::printf("%-22s %9s %9s\n", "pictures fetched ahead", "seconds", "peak MB");
    std::fflush(stdout);
    const std::string self = argv[0];
    for (const char* args : {"capped 3000", "uncapped 3000", "flush 1000"}) {
        if (std::system((self + " " + args).c_str()) != 0) {
            return 1;
        }
    }
    return 0;
}
