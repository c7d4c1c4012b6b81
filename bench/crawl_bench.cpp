// A crawl of a shop whose every answer takes 20 ms: the time it takes
// beside the bound of five threads reading in parallel, without faults and
// with 10 % of the listing requests failing (reset, cut short or answered
// 503), each failed page asked again after the crawler's pauses.
// Usage: crawl_bench [PAGES]   (default 100)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "itemlist/address_recognition.h"
#include "sandbox/sandbox.h"

namespace {

using namespace quorvane;

constexpr int latency_ms = 20;

// One crawl of the shop; whether every page was read and every item listed.
bool crawl(int pages, const sandbox::PageFaults& faults, const char* name) {
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{1, pages * 4, 4};
    config.faults.latency_ms = latency_ms;
    config.faults.pages = faults;
    sandbox::Sandbox server(config);
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the sandbox\n");
        return false;
    }
    const MarketplaceEndpoints endpoints = server.endpoints();
    ItemList list;
    RunLog log;
    ShopCrawler crawler(list, log, endpoints);
    ListContext context{list, log, crawler, endpoints, {}};
    CrawlOutcome outcome;
    context.crawl_ended = [&outcome](const CrawlOutcome& ended) { outcome = ended; };

    const auto start = std::chrono::steady_clock::now();
    add_to_list(context, InputMode::shop, "http://" + server.shop_host(0) + "/");
    const auto crawl_start = std::chrono::steady_clock::now();
    crawler.wait();
    const auto end = std::chrono::steady_clock::now();
    server.stop();

    const double crawl_ms = std::chrono::duration<double, std::milli>(end - crawl_start).count();
    const double total_ms = std::chrono::duration<double, std::milli>(end - start).count();
    const double bound_ms = pages * latency_ms / 5.0;
    std::printf("%s: rows listed %d of %d, pages unread %zu\n", name, list.row_count(), pages * 4,
                outcome.unread.size());
    std::printf("%s: crawl %.0f ms (with the search page: %.0f ms); bound %.0f ms; ratio %.2f\n",
                name, crawl_ms, total_ms, bound_ms, crawl_ms / bound_ms);
    return list.row_count() == pages * 4;
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 100;
    if (pages < 1) {
        std::fprintf(stderr, "usage: crawl_bench [PAGES]\n");
        return 2;
    }
    std::printf("shop of %d pages, %d ms per answer, 5 crawler threads\n", pages, latency_ms);
    const bool whole = crawl(pages, {}, "no faults");
    sandbox::PageFaults faults;
    faults.reset = 0.04;
    faults.cut_short = 0.03;
    faults.unavailable = 0.03;
    crawl(pages, faults, "10% page faults");
    return whole ? 0 : 1;
}
