#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "itemlist/input_mode.h"
#include "itemlist/item_list.h"
#include "itemlist/shop_crawler.h"
#include "marketplace/marketplace_endpoints.h"
#include "text/run_log.h"

// "添加到列表": an address becomes list rows by the input mode. A single
// item is added at once; a shop or category starts a crawl of its own on
// the crawler's threads and returns. Progress and refusals go to the log.
// Recognition's fetches block the calling thread, so front ends call this
// from a background thread; the crawler's cancel_all() ends them.
namespace quorvane {

struct ListContext {
    ItemList& list;
    RunLog& log;
    ShopCrawler& crawler;
    const MarketplaceEndpoints& endpoints;
    FetchSettings fetch;
    // Called on the crawl's last thread when a started crawl has ended.
    std::function<void(const CrawlOutcome&)> crawl_ended = {};
    // Whether items already listed are listed again.
    Duplicates duplicates = Duplicates::skipped;
};

struct AddOutcome {
    int rows_added = 0;      // by a single item
    int pages_to_crawl = 0;  // when a crawl was started
    CrawlTarget crawl;       // what recognition found
    // The address's page was read: an item found (listed now or before), or
    // a shop's or category's first page, with or without items.
    bool read = false;
    std::optional<PageFailure> failure;  // why the address's page was not read
};

AddOutcome add_to_list(ListContext& context, InputMode mode, std::string_view address);

}  // namespace quorvane
