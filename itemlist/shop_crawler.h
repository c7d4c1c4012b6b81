#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "itemlist/crawl_outcome.h"
#include "itemlist/crawl_target.h"
#include "itemlist/input_mode.h"
#include "itemlist/item_list.h"
#include "itemlist/page_reading.h"
#include "marketplace/marketplace_endpoints.h"
#include "net/cancel_token.h"
#include "pattern/pattern_search.h"
#include "text/run_log.h"

// Reads every listing page of a shop or category with five threads and
// appends the items it finds to the list. Each address pressed is a crawl
// of its own: its address, the mode it started with, its pages and its
// cancellation belong to it alone, so crawls started while others run
// each list their own rows, once. A page that fails is asked again; one
// still unread is named in the crawl's outcome and the others are read.
namespace quorvane {

// The crawls running now, recognitions included, taken together.
struct CrawlProgress {
    int crawls = 0;
    int pages_read = 0;
    int pages_unread = 0;
    int total_pages = 0;
};

// The pages a crawl reads.
struct CrawlPages {
    int total_pages = 0;                      // the shop's or category's listing pages
    std::vector<int> only;                    // these pages alone, read again; empty: every page
    std::optional<long long> declared_items;  // what the first page declared
};

class ShopCrawler {
    struct Crawl;

public:
    ShopCrawler(ItemList& list, RunLog& log, const MarketplaceEndpoints& endpoints,
                FetchSettings fetch = {});
    // Closes: no thread outlives the crawler.
    ~ShopCrawler();
    ShopCrawler(const ShopCrawler&) = delete;
    ShopCrawler& operator=(const ShopCrawler&) = delete;

    // One address's recognition and crawl. Until it is started it counts as
    // a running crawl without pages; dropped unstarted, it ends.
    class Handle {
    public:
        Handle(Handle&& other) noexcept = default;
        Handle& operator=(Handle&&) = delete;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle();

        CrawlTarget& target();
        // Recognition's fetches end with the crawl's cancellation.
        const CancelToken& cancel_token() const;
        // Five threads read the pages; the one that ends last logs the
        // crawl's end, the rows left out as listed already and its gaps, and
        // runs `ended` with the outcome, also when the crawl was cancelled.
        void start(const CrawlPages& pages, std::function<void(const CrawlOutcome&)> ended = {});

    private:
        friend class ShopCrawler;
        Handle(ShopCrawler& crawler, std::shared_ptr<Crawl> crawl);
        ShopCrawler* crawler_;
        std::shared_ptr<Crawl> crawl_;
    };

    // A new crawl in `mode`; after close() it is cancelled from the start.
    // Its rows whose ids are listed already are left out unless
    // `duplicates` keeps them; the count is logged when the crawl ends.
    Handle open(InputMode mode, Duplicates duplicates = Duplicates::skipped);
    // Every recognition and crawl running now ends at once, fetches in
    // flight included; the rows already listed stay. Does not wait.
    void cancel_all();
    // Final: cancels everything, makes every later crawl end before it
    // begins, and waits for every thread.
    void close();
    // Waits until no crawler thread runs, and joins them all.
    void wait();

    CrawlProgress progress() const;
    int running_threads() const;
    // Threads started and not yet joined, running or ended. Threads that
    // have ended are joined when the next crawl starts, so a front end that
    // crawls shop after shop holds at most the last crawls' threads.
    size_t held_threads() const;

private:
    struct CrawlerThread {
        std::thread thread;
        bool ended = false;
    };
    using Ended = std::function<void(const CrawlOutcome&)>;
    void start(const std::shared_ptr<Crawl>& crawl, const CrawlPages& pages, Ended ended);
    void end(const std::shared_ptr<Crawl>& crawl);
    // The crawl's last thread: says how it ended.
    void finish(const std::shared_ptr<Crawl>& crawl, const Ended& ended);
    void crawl_pages(Crawl& crawl, int thread_number);
    void read_listing(Crawl& crawl, int page, const std::string& thread, PatternSearch& items,
                      PatternSearch& prices);
    void join_ended();  // with mutex_ held

    ItemList& list_;
    RunLog& log_;
    MarketplaceEndpoints endpoints_;
    FetchSettings fetch_;
    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable threads_ended_;
    bool closed_ = false;
    std::vector<std::shared_ptr<Crawl>> crawls_;  // recognising or crawling
    std::list<CrawlerThread> threads_;
    int running_ = 0;
};

}  // namespace quorvane
