/*
 * Turns a typed address into list rows or a page crawl, depending on the input mode. add_to_list
 * opens a crawl handle for the mode and hands it to one of three handlers. For a single item, the
 * item page's title, typed address and id become one row that is appended to the list. For a shop
 * or category, the page is read for its item total and page count, and read_totals starts the
 * crawl over those pages. Fetch failures go through unread, which logs them unless the crawl was
 * cancelled and records the failure in the outcome.
 */
#include "itemlist/address_recognition.h"

#include "itemlist/list_entry.h"
#include "itemlist/listing_page.h"
#include "text/gbk_conversion.h"
#include "text/gbk_search.h"
#include "text/markers.h"

namespace quorvane {
namespace {

using Crawl = ShopCrawler::Handle;

PageReading fetch_page(const ListContext& context, const Crawl& crawl, std::string_view address,
                       PageKind kind) {
    return read_page(address, kind, context.fetch, crawl.cancel_token());
}

// The address's page could not be read: the network's reason, never the
// address's fault.
AddOutcome unread(ListContext& context, Crawl& crawl, const std::string& what,
                  const PageFailure& failure) {
    // A cancelled fetch is not logged, but its failure is still returned with the crawl's target.
    if (!crawl.cancel_token().cancelled()) {  // a cancelled fetch is the seller's doing
        context.log.add(what + page_failure_text(failure) + "\r\n");
    }
    AddOutcome outcome;
    outcome.crawl = crawl.target();
    outcome.failure = failure;
    return outcome;
}

bool contains(std::string_view text, std::string_view marker) {
    return find_text(text, marker) != not_found;
}

AddOutcome add_single_item(ListContext& context, Crawl& crawl, std::string_view address) {
    // Built once, on the first call.
    static const std::string not_found_line = gbk("  地址输入不正确，未识别到宝贝！\r\n");
    const PageReading page = fetch_page(context, crawl, address, PageKind::item);
    if (page.failure) {
        return unread(context, crawl, gbk("  宝贝页面未能读取："), *page.failure);
    }
    const ItemPage item = read_item_page(page.text);
    ItemRowCells row;
    // The row holds only the page's title and id and the typed address; list_entry decides whether
    // it is accepted.
    row[column_title] = item.title;
    row[column_address] = std::string(address);
    row[column_item_id] = item.id;
    const ListEntry entry = list_entry(row);
    // A page with no title, or a row with no id, is taken as an address that names no item. Any
    // other refusal logs list_entry's own reason.
    if (item.title.empty() || entry.verdict == ListEntry::Verdict::no_id) {
        context.log.add(not_found_line);
        return {};
    }
    if (entry.verdict != ListEntry::Verdict::accepted) {
        context.log.add(refusal_text(entry));
        return {};
    }
    // append_rows returns how many of the rows were skipped as duplicates. With one row,
    // rows_added is 1 when it was added and 0 when it was skipped, while read stays true.
    const int skipped = context.list.append_rows({entry.row}, context.duplicates);
    log_duplicates(context.log, skipped);
    AddOutcome outcome;
    outcome.rows_added = 1 - skipped;
    outcome.crawl = crawl.target();
    outcome.read = true;
    return outcome;
}

// Totals and page count of a shop or category page; starts the crawl.
AddOutcome read_totals(ListContext& context, Crawl& crawl, const std::string& page,
                       const std::string& not_found_line) {
    const PageCount count = read_page_count(page);
    // The total is logged only when the page shows one; the page count decides the rest.
    if (!count.total_text.empty()) {
        context.log.add(gbk("  共搜索到：") + count.total_text + gbk(" 个商品\r\n"));
    }
    AddOutcome outcome;
    outcome.crawl = crawl.target();
    outcome.read = true;
    // With no pages the page still counts as read, but no crawl is started and pages_to_crawl
    // keeps its default.
    if (count.pages == 0) {
        context.log.add(not_found_line);
        return outcome;
    }
    std::string pages_text = count.pages_text;
    // When the page's count was clamped, the log first gives the page's own figure. After that
    // both mentions of the range use the clamped count.pages, which is what the crawl covers.
    if (count.clamped) {
        pages_text = std::to_string(count.pages);
        context.log.add(gbk("  总页码数 ") + count.pages_text + gbk(" 超出上限，只下载前 ") +
                        pages_text + gbk(" 页！\r\n"));
    }
    context.log.add(gbk("  宝贝页码从第 1 页到第  ") + pages_text + gbk("  页下载，总页码数是 ") +
                    pages_text + gbk(" 页！\r\n"));
    CrawlPages pages;
    pages.total_pages = count.pages;
    pages.declared_items = declared_item_count(count.total_text);
    // The crawl is given the page count and the item total parsed from the page's total text,
    // together with context.crawl_ended.
    crawl.start(pages, context.crawl_ended);
    outcome.pages_to_crawl = count.pages;
    return outcome;
}

AddOutcome add_shop(ListContext& context, Crawl& crawl, std::string_view address) {
    static const std::string wrong_shop = gbk("  店铺地址输入不正确，未识别到宝贝！\r\n");
    const TypedHost typed = typed_host(address);
    const std::string& host = typed.host;
    // An item page is not a shop (host names ignore letter case).
    if (host.empty() || equals_ignore_case(host, endpoint_host(context.endpoints.item_page_host)) ||
        equals_ignore_case(host, endpoint_host(context.endpoints.mall_item_page_host))) {
        context.log.add(wrong_shop);
        return {};
    }
    // The scheme and host must be set on the target first, because shop_search_address builds the
    // search page's address from them.
    crawl.target().scheme = typed.scheme;
    crawl.target().shop_host = host;
    const PageReading page =
        fetch_page(context, crawl, shop_search_address(crawl.target()), PageKind::listing);
    if (page.failure) {
        return unread(context, crawl, gbk("  店铺页面未能读取："), *page.failure);
    }
    return read_totals(context, crawl, page.text, gbk("  该店铺未识别到宝贝！\r\n"));
}

AddOutcome add_category(ListContext& context, Crawl& crawl, std::string_view address) {
    int kind = 0;
    std::string ref;
    // The tests run in order and later matches override earlier ones. An address holding both
    // "category-" and "scid=" passes through kind 1, then kind 2, and ends as kind 3 with the
    // whole trimmed address as ref.
    if (contains(address, "scid=")) {
        kind = 1;
        ref = trim(find_between(address, "&scid=", "&"));
    }
    if (contains(address, "catId=")) {
        kind = 2;
        ref = trim(find_between(address, "&catId=", "&"));
    }
    if (contains(address, "category-")) {
        kind = 2;
        ref = trim(find_between(address, "category-", "."));
    }
    if (contains(address, "searcy_type") || contains(address, "categoryp")) {
        kind = 3;
        ref = trim(address);
    }
    if (contains(address, "category-") && contains(address, "scid=")) {
        kind = 3;
        ref = trim(address);
    }
    crawl.target().category_kind = kind;
    crawl.target().category_ref = ref;
    // With no ref the address names no category: nothing is fetched, read stays false, and the
    // outcome still carries the target as set.
    if (ref.empty()) {
        context.log.add(gbk("  分类地址输入不正确，未识别到宝贝！\r\n"));
        AddOutcome outcome;
        outcome.crawl = crawl.target();
        return outcome;
    }
    const TypedHost typed = typed_host(address);
    crawl.target().scheme = typed.scheme;
    crawl.target().shop_host = typed.host;
    // The category page is fetched at the typed address itself, whereas a shop is searched at an
    // address built from its host.
    const PageReading page = fetch_page(context, crawl, address, PageKind::listing);
    if (page.failure) {
        return unread(context, crawl, gbk("  分类页面未能读取："), *page.failure);
    }
    return read_totals(context, crawl, page.text, gbk("  该分类未识别到宝贝！\r\n"));
}

}  // namespace

AddOutcome add_to_list(ListContext& context, InputMode mode, std::string_view address) {
    // A blank address returns before any crawl is opened.
    if (trim(address).empty()) {
        return {};
    }
    // The crawl is this press's own: its mode is the one it started with.
    Crawl crawl = context.crawler.open(mode, context.duplicates);
    // InputMode::none has no handler and gives an empty outcome, like a blank address.
    switch (mode) {
        case InputMode::single:
            return add_single_item(context, crawl, address);
        case InputMode::shop:
            return add_shop(context, crawl, address);
        case InputMode::category:
            return add_category(context, crawl, address);
        case InputMode::none:
            break;
    }
    return {};
}

}  // namespace quorvane
