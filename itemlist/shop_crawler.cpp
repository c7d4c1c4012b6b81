#include "itemlist/shop_crawler.h"

#include "itemlist/list_entry.h"
#include "itemlist/listing_page.h"
#include "net/web_request.h"
#include "pattern/pattern_search.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

std::string listing_address(InputMode mode, const CrawlState& state, int page) {
    const std::string number = std::to_string(page);
    if (mode == InputMode::shop) {
        return "http://" + state.shop_host + "/search.htm?&pageNum=" + number;
    }
    if (mode != InputMode::category) {
        return {};
    }
    switch (state.category_kind) {
        case 1:
            return "http://" + state.shop_host +
                   "/search.htm?&search=y&scid=" + state.category_ref +
                   "&viewType=grid&orderType=_hotsell&pageNum=" + number;
        case 2:
            return "http://" + state.shop_host +
                   "/search.htm?&search=y&catId=" + state.category_ref +
                   "&viewType=grid&orderType=_hotsell&pageNum=" + number;
        case 3:
            return state.category_ref + "&pageNum=" + number;
        default:
            return {};
    }
}

}  // namespace

ShopCrawler::ShopCrawler(ItemList& list, RunLog& log, const MarketplaceEndpoints& endpoints,
                         const InputModeState& mode, FetchSettings fetch)
    : list_(list), log_(log), endpoints_(endpoints), mode_(mode), fetch_(fetch) {}

ShopCrawler::~ShopCrawler() { cancel(); }

void ShopCrawler::reset_category() {
    std::lock_guard lock(state_mutex_);
    state_.category_kind = 0;
    state_.category_ref.clear();
}

void ShopCrawler::set_shop_host(const std::string& host) {
    std::lock_guard lock(state_mutex_);
    state_.shop_host = host;
}

void ShopCrawler::set_category(int kind, const std::string& ref) {
    std::lock_guard lock(state_mutex_);
    state_.category_kind = kind;
    state_.category_ref = ref;
}

CrawlState ShopCrawler::state() const {
    std::lock_guard lock(state_mutex_);
    return state_;
}

void ShopCrawler::start_crawl(int total_pages) {
    {
        std::lock_guard lock(state_mutex_);
        state_.total_pages = total_pages;
        state_.pages_taken = 0;
    }
    std::lock_guard lock(threads_mutex_);
    join_ended();
    for (int n = 1; n <= 5; ++n) {
        CrawlerThread& record = threads_.emplace_back();
        ++running_;
        record.thread = std::thread([this, n, &record] {
            crawl_pages(n);
            std::lock_guard ended_lock(threads_mutex_);
            record.ended = true;
            --running_;
            threads_ended_.notify_all();
        });
    }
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
    std::unique_lock lock(threads_mutex_);
    threads_ended_.wait(lock, [this] { return running_ == 0; });
    join_ended();
}

void ShopCrawler::cancel() {
    cancel_.cancel();
    wait();
    cancel_.reset();
}

int ShopCrawler::running_threads() const {
    std::lock_guard lock(threads_mutex_);
    return running_;
}

size_t ShopCrawler::held_threads() const {
    std::lock_guard lock(threads_mutex_);
    return threads_.size();
}

void ShopCrawler::crawl_pages(int thread_number) {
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
    while (!cancel_.cancelled()) {
        // Take the next page in one step: no page is read twice or skipped.
        int page = 0;
        CrawlState state;
        {
            std::lock_guard lock(state_mutex_);
            if (state_.pages_taken >= state_.total_pages) {
                return;
            }
            page = ++state_.pages_taken;
            state = state_;
        }
        const std::string address = listing_address(mode_.load(), state, page);
        WebRequestOptions request;
        request.deadline = fetch_.deadline;
        request.cancel = &cancel_;
        const std::string text =
            address.empty() ? std::string() : page_text(web_request(address, request));
        if (cancel_.cancelled()) {
            return;
        }
        log_.add(thread_word + n + reading + std::to_string(page) + " /" +
                 std::to_string(state.total_pages) + page_word);

        const ListingPage listing = read_listing_page(text, items, prices);
        if (listing.cut_short) {
            log_.add(thread_word + n + page_number + std::to_string(page) + cut_short);
        }
        for (const ListingRow& found : listing.rows) {
            // The address is built from the id the list will hold, so what
            // follows the digits in a crawled link never reaches it.
            const std::string id = list_item_id(found.id);
            ItemRowCells row;
            row[column_title] = found.title;
            row[column_price] = found.price;
            row[column_address] = "http://" + endpoints_.item_page_host + "/item.htm?id=" + id;
            row[column_item_id] = id;
            enter_row(list_, log_, row);
        }
        const std::string count = std::to_string(list_.row_count());
        log_.add(thread_word + n + done + count + items_word);
        bool all_handed_out = false;
        {
            std::lock_guard lock(state_mutex_);
            all_handed_out = state_.pages_taken == state_.total_pages;
        }
        if (all_handed_out) {
            log_.add(finished + std::to_string(list_.row_count()) + finished_end);
        }
    }
}

}  // namespace quorvane
