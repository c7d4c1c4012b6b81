#include "itemlist/shop_crawler.h"

#include "itemlist/list_entry.h"
#include "itemlist/listing_page.h"
#include "net/web_request.h"
#include "pattern/pattern_search.h"
#include "text/gbk_conversion.h"

namespace quorvane {
struct ShopCrawler::Crawl {
    Crawl(InputMode mode, Duplicates duplicates_) : duplicates(duplicates_) { target.mode = mode; }

    CrawlTarget target;  // recognition's, then only read
    const Duplicates duplicates;
    CancelToken cancel;
    // Guarded by the crawler's mutex.
    int total_pages = 0;
    int pages_taken = 0;
    int pages_read = 0;
    int threads_left = 0;
    int duplicates_skipped = 0;
    bool started = false;
};

ShopCrawler::Handle::Handle(ShopCrawler& crawler, std::shared_ptr<Crawl> crawl)
    : crawler_(&crawler), crawl_(std::move(crawl)) {}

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

void ShopCrawler::Handle::start(int total_pages, std::function<void()> ended) {
    crawler_->start(crawl_, total_pages, std::move(ended));
}

ShopCrawler::ShopCrawler(ItemList& list, RunLog& log, const MarketplaceEndpoints& endpoints,
                         FetchSettings fetch)
    : list_(list), log_(log), endpoints_(endpoints), fetch_(fetch) {}

ShopCrawler::~ShopCrawler() { close(); }

ShopCrawler::Handle ShopCrawler::open(InputMode mode, Duplicates duplicates) {
    auto crawl = std::make_shared<Crawl>(mode, duplicates);
    std::lock_guard lock(mutex_);
    if (closed_) {
        crawl->cancel.cancel();
    }
    crawls_.push_back(crawl);
    return Handle(*this, crawl);
}

void ShopCrawler::start(const std::shared_ptr<Crawl>& crawl, int total_pages,
                        std::function<void()> ended) {
    {
        std::lock_guard lock(mutex_);
        crawl->started = true;
        join_ended();
        if (!closed_ && !crawl->cancel.cancelled() && total_pages > 0) {
            crawl->total_pages = total_pages;
            crawl->threads_left = 5;
            for (int n = 1; n <= 5; ++n) {
                CrawlerThread& record = threads_.emplace_back();
                ++running_;
                record.thread = std::thread([this, n, &record, crawl, ended] {
                    crawl_pages(*crawl, n);
                    bool last = false;
                    int skipped = 0;
                    {
                        std::lock_guard ended_lock(mutex_);
                        record.ended = true;
                        --running_;
                        last = --crawl->threads_left == 0;
                        if (last) {
                            std::erase(crawls_, crawl);
                            skipped = crawl->duplicates_skipped;
                        }
                        threads_ended_.notify_all();
                    }
                    if (last) {
                        log_duplicates(log_, skipped);
                        if (ended) {
                            ended();
                        }
                    }
                });
            }
            return;
        }
    }
    // Cancelled before its first page: it ends here.
    end(crawl);
    if (ended) {
        ended();
    }
}

void ShopCrawler::end(const std::shared_ptr<Crawl>& crawl) {
    std::lock_guard lock(mutex_);
    std::erase(crawls_, crawl);
}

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
    threads_ended_.wait(lock, [this] { return running_ == 0; });
    join_ended();
}

void ShopCrawler::cancel_all() {
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<Crawl>& crawl : crawls_) {
        crawl->cancel.cancel();
    }
}

void ShopCrawler::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    cancel_all();
    wait();
}

CrawlProgress ShopCrawler::progress() const {
    std::lock_guard lock(mutex_);
    CrawlProgress progress;
    progress.crawls = static_cast<int>(crawls_.size());
    for (const std::shared_ptr<Crawl>& crawl : crawls_) {
        progress.pages_read += crawl->pages_read;
        progress.total_pages += crawl->total_pages;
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

void ShopCrawler::crawl_pages(Crawl& crawl, int thread_number) {
    static const std::string thread_word = gbk("  线程："),
                             reading = gbk("  正在读取宝贝列表 第：  "), page_word = gbk(" 页\r\n"),
                             done = gbk("  读取成功，成功提取了：  "),
                             items_word = gbk("  个宝贝\r\n"),
                             finished = gbk("  宝贝下载完成 【共提取了：  "),
                             finished_end = gbk("  个宝贝】\r\n"), page_number = gbk("  第："),
                             cut_short = gbk(" 页 宝贝列表过长或格式异常，只读取了一部分！\r\n");
    const std::string n = std::to_string(thread_number);
    PatternSearch items;
    PatternSearch prices;
    const CrawlTarget& target = crawl.target;
    while (!crawl.cancel.cancelled()) {
        // Take the next page in one step: no page is read twice or skipped.
        int page = 0;
        int total_pages = 0;
        {
            std::lock_guard lock(mutex_);
            if (crawl.pages_taken >= crawl.total_pages) {
                return;
            }
            page = ++crawl.pages_taken;
            total_pages = crawl.total_pages;
        }
        const std::string address = listing_address(target, page);
        WebRequestOptions request;
        request.deadline = fetch_.deadline;
        request.cancel = &crawl.cancel;
        const std::string text =
            address.empty() ? std::string() : page_text(web_request(address, request));
        if (crawl.cancel.cancelled()) {
            return;
        }
        log_.add(thread_word + n + reading + std::to_string(page) + " /" +
                 std::to_string(total_pages) + page_word);

        const ListingPage listing = read_listing_page(text, items, prices);
        if (listing.cut_short) {
            log_.add(thread_word + n + page_number + std::to_string(page) + cut_short);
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
            row[column_address] = endpoint_base(endpoints_.item_page_host) + "/item.htm?id=" + id;
            row[column_item_id] = id;
        }
        // The page's rows in one step, so no other crawl lists an id between
        // the check and the append.
        const int skipped = enter_rows(list_, log_, rows, crawl.duplicates).duplicates;
        const std::string count = std::to_string(list_.row_count());
        log_.add(thread_word + n + done + count + items_word);
        bool all_handed_out = false;
        {
            std::lock_guard lock(mutex_);
            crawl.duplicates_skipped += skipped;
            ++crawl.pages_read;
            all_handed_out = crawl.pages_taken == crawl.total_pages;
        }
        if (all_handed_out) {
            log_.add(finished + std::to_string(list_.row_count()) + finished_end);
        }
    }
}

}  // namespace quorvane
