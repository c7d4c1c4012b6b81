/*
 * Runs crawls of a shop's or category's listing pages. open registers a Crawl in crawls_ and
 * returns a Handle; Handle::start passes the pages to start, which launches five threads that
 * share the crawl's page list. Each thread takes its next page under mutex_ and reads it in
 * read_listing, entering rows into the list; the thread that ends last calls finish to log the
 * crawl and run the callback. Thread records stay in threads_ until join_ended joins them, either
 * at the next start or in wait. close cancels every crawl and waits.
 */
#include "itemlist/shop_crawler.h"

#include <algorithm>
#include <numeric>

#include "itemlist/list_entry.h"
#include "itemlist/listing_page.h"
#include "text/gbk_conversion.h"

namespace quorvane {
// Shared by its Handle and its threads through shared_ptr, so it lives until the last of them lets
// go.
struct ShopCrawler::Crawl {
    Crawl(InputMode mode, Duplicates duplicates_) : duplicates(duplicates_) { target.mode = mode; }

    // Filled through Handle::target during recognition, before start. After start, threads only
    // read it.
    CrawlTarget target;  // recognition's, then only read
    const Duplicates duplicates;
    CancelToken cancel;
    // Guarded by the crawler's mutex.
    std::vector<int> pages;  // to read, in order
    size_t pages_taken = 0;
    int threads_left = 0;
    bool started = false;
    CrawlOutcome outcome;
};

ShopCrawler::Handle::Handle(ShopCrawler& crawler, std::shared_ptr<Crawl> crawl)
    : crawler_(&crawler), crawl_(std::move(crawl)) {}

// A moved-from handle has no crawl and does nothing. The lock is dropped before end because end
// takes mutex_ itself, and std::mutex is not recursive.
ShopCrawler::Handle::~Handle() {
    if (crawl_) {
        std::unique_lock lock(crawler_->mutex_);
        if (!crawl_->started) {
            lock.unlock();
            crawler_->end(crawl_);
        }
    }
}

CrawlTarget& ShopCrawler::Handle::target() { return crawl_->target; }

const CancelToken& ShopCrawler::Handle::cancel_token() const { return crawl_->cancel; }

void ShopCrawler::Handle::start(const CrawlPages& pages,
                                std::function<void(const CrawlOutcome&)> ended) {
    crawler_->start(crawl_, pages, std::move(ended));
}

ShopCrawler::ShopCrawler(ItemList& list, RunLog& log, const MarketplaceEndpoints& endpoints,
                         FetchSettings fetch)
    : list_(list), log_(log), endpoints_(endpoints), fetch_(fetch) {}

ShopCrawler::~ShopCrawler() { close(); }

// Cancelling under the same lock that close uses to set closed_ means a crawl opened during close
// is either cancelled here or is already in crawls_ when cancel_all runs.
ShopCrawler::Handle ShopCrawler::open(InputMode mode, Duplicates duplicates) {
    auto crawl = std::make_shared<Crawl>(mode, duplicates);
    std::lock_guard lock(mutex_);
    if (closed_) {
        crawl->cancel.cancel();
    }
    crawls_.push_back(crawl);
    return Handle(*this, crawl);
}

void ShopCrawler::start(const std::shared_ptr<Crawl>& crawl, const CrawlPages& pages, Ended ended) {
    {
        std::lock_guard lock(mutex_);
        crawl->started = true;
        // Joins the ended threads of earlier crawls, which keeps threads_ from growing across
        // crawls.
        join_ended();
        CrawlOutcome& outcome = crawl->outcome;
        outcome.target = crawl->target;
        outcome.total_pages = pages.total_pages;
        // With explicit pages only those are read and declared_items is not set. Otherwise pages
        // run from 1 to the total: a total of 3 gives {1,2,3}, and a negative total gives none.
        crawl->pages = pages.only;
        if (crawl->pages.empty()) {
            crawl->pages.resize(static_cast<size_t>(std::max(pages.total_pages, 0)));
            std::iota(crawl->pages.begin(), crawl->pages.end(), 1);
            outcome.declared_items = pages.declared_items;
        }
        outcome.pages_asked = static_cast<int>(crawl->pages.size());
        // Threads start only when the crawler is open, the crawl is not cancelled and there are
        // pages. Otherwise finish runs on the caller's thread after the lock is released, since
        // finish takes mutex_.
        if (!closed_ && !crawl->cancel.cancelled() && !crawl->pages.empty()) {
            // Set before any thread starts, so no early-ending thread can see zero while others
            // are still being launched.
            crawl->threads_left = 5;
            for (int n = 1; n <= 5; ++n) {
                // A std::list, so the record that the thread captures by reference stays in place
                // while other records are added or erased.
                CrawlerThread& record = threads_.emplace_back();
                ++running_;
                // The crawl is captured by value to keep it alive. this is captured too, which the
                // destructor's close makes hold.
                record.thread = std::thread([this, n, &record, crawl, ended] {
                    crawl_pages(*crawl, n);
                    bool last = false;
                    {
                        std::lock_guard lock(mutex_);
                        // Decremented under the lock, so exactly one thread sees zero and finishes
                        // the crawl.
                        last = --crawl->threads_left == 0;
                    }
                    // Before this thread counts as ended: a wait() that
                    // returns finds the crawl's end told.
                    if (last) {
                        finish(crawl, ended);
                    }
                    // ended and running_ change under one lock, so once wait sees running_ at zero
                    // every record is marked ended and can be joined.
                    std::lock_guard ended_lock(mutex_);
                    record.ended = true;
                    --running_;
                    threads_ended_.notify_all();
                });
            }
            return;
        }
    }
    // Cancelled before its first page, or without pages: it ends here.
    finish(crawl, ended);
}

// Removes the crawl from crawls_ and copies its outcome under the lock, then logs and calls back
// without holding it.
void ShopCrawler::finish(const std::shared_ptr<Crawl>& crawl, const Ended& ended) {
    static const std::string finished = gbk("  宝贝下载完成 【共提取了：  "),
                             finished_end = gbk("  个宝贝】\r\n");
    CrawlOutcome outcome;
    {
        std::lock_guard lock(mutex_);
        std::erase(crawls_, crawl);
        outcome = crawl->outcome;
    }
    // Read at the end, so a cancel that lands after every page was taken still marks the outcome
    // cancelled.
    outcome.cancelled = crawl->cancel.cancelled();
    // Threads record unread pages in the order they fail. Sorting puts them in page order: 7, 2, 5
    // becomes 2, 5, 7.
    std::sort(outcome.unread.begin(), outcome.unread.end(),
              [](const UnreadPage& a, const UnreadPage& b) { return a.page < b.page; });
    // The completion line is left out for a cancelled crawl and for one with no pages asked.
    // Duplicate counts and gap lines are logged in every case.
    if (!outcome.cancelled && outcome.pages_asked > 0) {
        log_.add(finished + std::to_string(outcome.rows_listed) + finished_end);
    }
    log_duplicates(log_, outcome.rows_skipped);
    for (const std::string& line : crawl_gap_lines(outcome)) {
        log_.add(line);
    }
    if (ended) {
        ended(outcome);
    }
}

void ShopCrawler::end(const std::shared_ptr<Crawl>& crawl) {
    std::lock_guard lock(mutex_);
    std::erase(crawls_, crawl);
}

// The caller must hold mutex_. Only records marked ended are joined and erased.
void ShopCrawler::join_ended() {
    // An ended thread has only its return left, so the join is immediate.
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (it->ended) {
            it->thread.join();
            it = threads_.erase(it);
        } else {
            ++it;
        }
    }
}

void ShopCrawler::wait() {
    std::unique_lock lock(mutex_);
    // Reads running_ only under mutex_, which the ending threads hold while they decrement it and
    // notify.
    threads_ended_.wait(lock, [this] { return running_ == 0; });
    join_ended();
}

void ShopCrawler::cancel_all() {
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<Crawl>& crawl : crawls_) {
        crawl->cancel.cancel();
    }
}

// closed_ is set before cancel_all, so start refuses to launch threads for any crawl that reaches
// it afterwards.
void ShopCrawler::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    cancel_all();
    wait();
}

// Counts unstarted crawls too, with no pages. The outcome fields are read under the same lock that
// read_listing writes them under.
CrawlProgress ShopCrawler::progress() const {
    std::lock_guard lock(mutex_);
    CrawlProgress progress;
    progress.crawls = static_cast<int>(crawls_.size());
    for (const std::shared_ptr<Crawl>& crawl : crawls_) {
        progress.pages_read += crawl->outcome.pages_read;
        progress.pages_unread += static_cast<int>(crawl->outcome.unread.size());
        progress.total_pages += static_cast<int>(crawl->pages.size());
    }
    return progress;
}

int ShopCrawler::running_threads() const {
    std::lock_guard lock(mutex_);
    return running_;
}

size_t ShopCrawler::held_threads() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

// Each thread has its own pattern objects, since read_listing_page compiles them again for each
// design.
void ShopCrawler::crawl_pages(Crawl& crawl, int thread_number) {
    const std::string thread = gbk("  线程：") + std::to_string(thread_number);
    PatternSearch items;
    PatternSearch prices;
    while (!crawl.cancel.cancelled()) {
        // Take the next page in one step: no page is read twice or skipped.
        int page = 0;
        {
            std::lock_guard lock(mutex_);
            if (crawl.pages_taken >= crawl.pages.size()) {
                return;
            }
            // The shared index hands out pages in list order. Any thread may take the next page,
            // so the order of completion is not fixed.
            page = crawl.pages[crawl.pages_taken++];
        }
        // Runs outside the lock, so the five threads fetch at the same time.
        read_listing(crawl, page, thread, items, prices);
    }
}

void ShopCrawler::read_listing(Crawl& crawl, int page, const std::string& thread,
                               PatternSearch& items, PatternSearch& prices) {
    static const std::string reading_word = gbk("  正在读取宝贝列表 第：  "),
                             page_word = gbk(" 页\r\n"), done = gbk("  读取成功，成功提取了：  "),
                             items_word = gbk("  个宝贝\r\n"), page_number = gbk("  第："),
                             unread_word = gbk(" 页未能读取："),
                             cut_short = gbk(" 页 宝贝列表过长或格式异常，只读取了一部分！\r\n");
    const CrawlTarget& target = crawl.target;
    // Fetched with the crawler's fetch settings and the crawl's own token, so cancel_all also cuts
    // fetches that are in flight.
    const PageReading reading =
        read_page(listing_address(target, page), PageKind::listing, fetch_, crawl.cancel);
    if (crawl.cancel.cancelled()) {
        return;  // a page cut off by the cancel is neither read nor unread
    }
    // Logged only after the fetch, with the crawl's total, as in "3 /57".
    log_.add(thread + reading_word + std::to_string(page) + " /" +
             std::to_string(crawl.outcome.total_pages) + page_word);
    if (reading.failure) {
        log_.add(thread + page_number + std::to_string(page) + unread_word +
                 page_failure_text(*reading.failure) + "\r\n");
        std::lock_guard lock(mutex_);
        // Recorded with its reason under the lock. finish later sorts these by page.
        crawl.outcome.unread.push_back({page, *reading.failure});
        return;
    }
    const ListingPage listing = read_listing_page(reading.text, items, prices);
    if (listing.cut_short) {
        log_.add(thread + page_number + std::to_string(page) + cut_short);
    }
    std::vector<ItemRowCells> rows;
    rows.reserve(listing.rows.size());
    for (const ListingRow& found : listing.rows) {
        // The address is built from the id the list will hold, so what
        // follows the digits in a crawled link never reaches it.
        const std::string id = list_item_id(found.id);
        ItemRowCells& row = rows.emplace_back();
        row[column_title] = found.title;
        row[column_price] = found.price;
        // The item address is rebuilt from the configured host and the normalised id, not taken
        // from the crawled link.
        row[column_address] = endpoint_base(endpoints_.item_page_host) + "/item.htm?id=" + id;
        row[column_item_id] = id;
    }
    // The page's rows in one step, so no other crawl lists an id between
    // the check and the append.
    const EnteredRows entered = enter_rows(list_, log_, rows, crawl.duplicates);
    log_.add(thread + done + std::to_string(list_.row_count()) + items_word);
    std::lock_guard lock(mutex_);
    // Only the rows actually added count as listed. Rows left out because their ids were already
    // listed count as skipped.
    crawl.outcome.rows_listed += entered.added;
    crawl.outcome.rows_skipped += entered.duplicates;
    ++crawl.outcome.pages_read;
}

}  // namespace quorvane
