#pragma once

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "itemlist/input_mode.h"
#include "itemlist/item_list.h"
#include "marketplace/marketplace_endpoints.h"
#include "net/cancel_token.h"
#include "text/run_log.h"

// Reads every listing page of a shop or category with five threads and
// appends the items it finds to the list.
namespace quorvane {

// 0 none; 1 "scid="; 2 "catId=" or "category-"; 3 the whole address.
struct CrawlState {
    std::string shop_host;
    int category_kind = 0;
    std::string category_ref;
    int total_pages = 0;
    int pages_taken = 0;
};

struct FetchSettings {
    std::chrono::milliseconds deadline{0};  // 0: the transport's 90 seconds
};

class ShopCrawler {
public:
    ShopCrawler(ItemList& list, RunLog& log, const MarketplaceEndpoints& endpoints,
                const InputModeState& mode, FetchSettings fetch = {});
    // Cancels and waits: no thread outlives the crawler.
    ~ShopCrawler();
    ShopCrawler(const ShopCrawler&) = delete;
    ShopCrawler& operator=(const ShopCrawler&) = delete;

    // What recognition sets before a crawl.
    void reset_category();
    void set_shop_host(const std::string& host);
    void set_category(int kind, const std::string& ref);

    // Sets the page total, starts page claims afresh and starts five more
    // threads; threads of an earlier crawl go on with these pages. Threads
    // that have ended are joined and released here, so a front end that
    // crawls shop after shop holds at most the last crawls' threads.
    void start_crawl(int total_pages);
    // Waits until no crawler thread runs, and joins them all.
    void wait();
    // Aborts the transfers in flight (recognition's fetches included), ends
    // and joins the threads, then readies the crawler for the next crawl.
    void cancel();

    CrawlState state() const;
    // Recognition's fetches end with a cancel too.
    const CancelToken& cancel_token() const { return cancel_; }

    int running_threads() const;
    // Threads started and not yet joined, running or ended.
    size_t held_threads() const;

private:
    struct CrawlerThread {
        std::thread thread;
        bool ended = false;
    };
    void crawl_pages(int thread_number);
    void join_ended();  // with threads_mutex_ held

    ItemList& list_;
    RunLog& log_;
    MarketplaceEndpoints endpoints_;
    const InputModeState& mode_;
    FetchSettings fetch_;
    CancelToken cancel_;
    mutable std::mutex state_mutex_;
    CrawlState state_;
    mutable std::mutex threads_mutex_;
    std::condition_variable threads_ended_;
    std::list<CrawlerThread> threads_;
    int running_ = 0;
};

}  // namespace quorvane
