// Whole runs against the sandbox: 1,000 items of 14 requests each (the
// answer, 9 main pictures, 2 description pictures, a background and a
// wireless picture; 20 KB descriptions) at 0, 20 and 100 ms per answer,
// with 1 and 4 picture connections per worker, and at 20 ms over TLS as
// well, beside the plain rows. Each run is a child process of its own, so
// its peak RSS is its own.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/sandbox_collection.h"
#include "net/trusted_authorities.h"
#include "sandbox/sandbox.h"

namespace {

int rounds(int requests, int connections) { return (requests + connections - 1) / connections; }

int one_run(int items, int latency_ms, int connections, bool tls) {
    using namespace quorvane;
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{1, items, 20, 20000, 9};
    config.faults.latency_ms = latency_ms;
    config.tls = tls;
    sandbox::Sandbox server(config);
    if (!server.start()) {
        return 1;
    }
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quorvane-collect-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    if (tls) {
        std::ofstream(dir / "authority.pem", std::ios::binary) << server.authority_pem();
        if (!trust_private_authority(dir / "authority.pem")) {
            return 1;
        }
    }
    bench::SandboxCollection collection(server, dir, connections);
    CollectionRun& run = collection.run;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    run.start();
    run.wait();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double cpu_ms = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1e3 +
                          (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e3 +
                          (after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1e3 +
                          (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e3;
    // Every request the sandbox answered: the answers and the pictures.
    const auto requests = static_cast<double>(server.requests_served());
    const double latency = latency_ms / 1000.0;
    const double five_bound = requests * latency / 5;
    // Overlapped: per item the answer, then the picture rounds: those known
    // at once, then the background pass, which reads the description as the
    // first pass leaves it.
    const sandbox::Item& item = server.catalogue().items.front();
    const int first = static_cast<int>(item.main_pictures.size() + item.prop_pictures.size() +
                                       item.desc_pictures.size() - item.background_pictures +
                                       item.wireless_pictures.size());
    const int per_item = 1 + rounds(first, connections) +
                         rounds(static_cast<int>(item.background_pictures), connections);
    const double overlapped_bound = items * per_item * latency / 5;
    auto ratio = [&](double bound) {
        return latency_ms > 0 ? std::to_string(seconds / bound).substr(0, 4) : std::string("-");
    };
    std::printf(
        "%6d %4d %5d %5s %9.2f %9.1f %8.1f %8.2f %6s %8.2f %6s %11.2f %8.1f  (%d written)\n", items,
        latency_ms, connections, tls ? "https" : "http", seconds, items / seconds, requests / items,
        five_bound, ratio(five_bound).c_str(), overlapped_bound, ratio(overlapped_bound).c_str(),
        cpu_ms / items, after.ru_maxrss / 1024.0, run.totals().succeeded);
    std::fflush(stdout);
    std::filesystem::remove_all(dir);
    server.stop();
    return 0;
}

}  // namespace

// With arguments ITEMS LATENCY_MS CONNECTIONS [tls]: one row. Without: the
// table.
int main(int argc, char** argv) {
    if (argc == 4 || argc == 5) {
        return one_run(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                       argc == 5 && std::string(argv[4]) == "tls");
    }
    std::printf("whole runs: 5 workers, items of 14 requests, 20 KB descriptions\n");
    std::printf("%6s %4s %5s %5s %9s %9s %8s %8s %6s %8s %6s %11s %8s\n", "items", "ms", "conn", "",
                "seconds", "items/s", "req/item", "5-conn s", "ratio", "overl. s", "ratio",
                "cpu ms/item", "peak MB");
    std::fflush(stdout);
    const std::string self = argv[0];
    for (const char* args : {"1000 0 1", "1000 0 4", "1000 20 1", "1000 20 1 tls", "1000 20 4",
                             "1000 20 4 tls", "1000 100 1", "1000 100 4"}) {
        if (std::system((self + " " + args).c_str()) != 0) {
            return 1;
        }
    }
    return 0;
}
