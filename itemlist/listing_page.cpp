/*
 * Reads item ids, titles, prices and page counts out of marketplace page text. read_listing_page
 * narrows the page with listing_region, then tries each design's item and price patterns in table
 * order and turns the first design's matches into rows through item_row. read_page_count parses
 * the totals and page info, and has_listing_frame accepts a page that has either a page count or
 * the two region markers. The PatternSearch objects belong to the caller and are compiled again
 * for each design tried.
 */
#include "itemlist/listing_page.h"

#include <algorithm>

#include "text/character_cut.h"
#include "text/gbk_conversion.h"
#include "text/gbk_search.h"
#include "text/markers.h"
#include "text/number_text.h"

namespace quorvane {
namespace {

// Chooses which capture group of an item match holds the id and which holds the title in item_row.
enum class Design { plain, wangpu, shop_street, new_tmall };  // 普通, 旺铺, 店铺街, 新天猫

// One design's pair of patterns. Items and prices are matched separately over the same region and
// paired only by position.
struct DesignPatterns {
    Design design;
    std::string item;
    std::string price;
};

// Tried in this order; the first whose item pattern matches is the page's.
const std::vector<DesignPatterns>& designs() {
    // A function-local static, so it is built once, on the first call, and gbk runs only then. The
    // wangpu entry is tried before new_tmall, which is the same pattern with anything allowed
    // before href.
    static const std::vector<DesignPatterns> table = {
        {Design::plain,
         "<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
         "&yen;</s><strong>(.*?)</strong>\n"},
        {Design::wangpu, "<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
         "<span class=\"c-price\">(.*?)</span>"},
        {Design::shop_street, "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">",
         gbk("<strong>(.*?) 元</strong>")},
        {Design::new_tmall,
         "<a class=\"item-name\"[\\s\\S]*?href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
         "<span class=\"c-price\">(.*?)</span>"},
    };
    return table;
}

// Only the length of cut_to_characters' result is used, so this relies on that result being a
// prefix of title that ends on a whole character.
void cut_title(std::string& title) {
    title.resize(cut_to_characters(title, max_page_title_characters).size());
}

// Id and title of item match i by the design's groups.
ListingRow item_row(Design design, const PatternSearch& items, int i) {
    // Match numbers start at 1 and group numbers start at 1, as read_listing_page passes them.
    ListingRow row;
    switch (design) {
        // Group 1 is the whole href, so the id is the text between "id=" and the next "&": for
        // "x.htm?id=123&s=1" it is "123".
        case Design::plain:
            row.id = find_between(items.submatch_text(i, 1), "id=", "&");
            row.title = items.submatch_text(i, 2);
            break;
        case Design::wangpu:
            row.id = items.submatch_text(i, 1);
            row.title = items.submatch_text(i, 2);
            break;
        // In this design the title attribute comes before the href, so the two groups are swapped.
        case Design::shop_street:
            row.id = items.submatch_text(i, 2);
            row.title = items.submatch_text(i, 1);
            break;
        // Group 1 starts right after "id=", so the id is the text before the first "&": for
        // "123&spm=a" it is "123".
        case Design::new_tmall: {
            const std::string link = items.submatch_text(i, 1);
            const size_t amp = find_text(link, "&");
            row.id = amp == not_found ? std::string() : link.substr(0, amp);
            row.title = items.submatch_text(i, 2);
            break;
        }
    }
    return row;
}

}  // namespace

// Takes the body by value, so a caller can move the fetched buffer in and get it back changed,
// with no copy.
std::string page_text(std::string body) {
    std::replace(body.begin(), body.end(), '\0', ' ');
    return body;
}

ItemPage read_item_page(std::string_view page) {
    // Tried in this order. The first marker pair whose enclosed text is not blank after trimming
    // gives the id, and the untrimmed text is what is kept.
    static const std::pair<const char*, const char*> markers[] = {
        {"itemId:\"", "\","},
        {"itemId:'", "',"},
        {"item_id\" value=\"", "\"/>"},
        {"J_itemId\" value='", "'/>"},
    };
    ItemPage item;
    for (const auto& [start, end] : markers) {
        std::string id = find_between(page, start, end);
        if (!trim(id).empty()) {
            item.id = std::move(id);
            break;
        }
    }
    // The tag written with a space before ">" is tried only when the plain tag gives nothing.
    std::string title = find_between(page, "<title>", "</title>");
    if (title.empty()) {
        title = find_between(page, "<title >", "</title>");
    }
    // Cut before the blank test, so a kept title is never blank.
    cut_title(title);
    if (!trim(title).empty()) {
        item.title = std::move(title);
    }
    return item;
}

// The total is kept as text and only trimmed. Pages come from the text after the last "/" of the
// page info: "3/57" gives "57", then 57.
PageCount read_page_count(std::string_view page) {
    static const std::string total_start = gbk("共搜索到<span>"),
                             total_end = gbk("</span>个符合条件的商品。");
    PageCount count;
    count.total_text = std::string(trim(find_between(page, total_start, total_end)));
    std::string info = find_between(page, "<span class=\"page-info\">", "</span>");
    // The second page-info form is tried only when the first gives nothing.
    if (info.empty()) {
        info = find_between(page, "<b class=\"ui-page-s-len\">", "</b>");
    }
    count.pages_text = text_after_last(info, "/");
    // Compared as a double first: a count past the integer range (or an
    // infinite one) must not be converted.
    const double pages = text_to_number(count.pages_text);
    // Written as a negation, so any value below 1, and also NaN, leaves pages at 0.
    if (!(pages >= 1)) {
        return count;
    }
    // 25000 becomes 10000 with clamped set. A value within range is truncated: 57.9 becomes 57.
    if (pages > max_listing_pages) {
        count.pages = max_listing_pages;
        count.clamped = true;
    } else {
        count.pages = static_cast<int>(pages);
    }
    return count;
}

namespace {
// The markers around the items of every design.
const std::string sort_marker = gbk("排序"), to_page_marker = gbk("到第");
}  // namespace

// The search for "到第" starts after "排序", so an earlier "到第" is ignored. Without "到第" the region is
// empty and no design can match.
std::string_view listing_region(std::string_view page) {
    const size_t sort_at = find_text(page, sort_marker);
    const std::string_view after_sort =
        sort_at == not_found ? page : page.substr(sort_at + sort_marker.size());
    const size_t end_at = find_text(after_sort, to_page_marker);
    return end_at == not_found ? std::string_view() : after_sort.substr(0, end_at);
}

// Runs the full page-count parse. The "到第" search starts at the "排序" position, so it only counts
// when it comes after it.
bool has_listing_frame(std::string_view page) {
    const size_t sort_at = find_text(page, sort_marker);
    return read_page_count(page).pages > 0 ||
           (sort_at != not_found && find_text(page, to_page_marker, sort_at) != not_found);
}

// The cut_short flag from every design tried is kept, not only the flag from the design that
// matched.
ListingPage read_listing_page(std::string_view page, PatternSearch& items, PatternSearch& prices) {
    const PatternOptions crawler_options{true, true, true, DotMode::any};
    const std::string_view region = listing_region(page);
    ListingPage listing;
    // Ends holding the last design tried. When nothing matches, item_count is 0 and no rows are
    // built.
    Design design = Design::new_tmall;
    int item_count = 0;
    for (const DesignPatterns& patterns : designs()) {
        items.compile(patterns.item, crawler_options);
        prices.compile(patterns.price, crawler_options);
        item_count = items.find_all(region);
        prices.find_all(region);
        listing.cut_short = listing.cut_short || items.cut_short() || prices.cut_short();
        design = patterns.design;
        if (item_count > 0) {
            break;
        }
    }
    // Prices are paired with items by match position before any row is dropped, so a row without
    // an id does not shift the prices of later rows.
    for (int i = 1; i <= item_count; ++i) {
        ListingRow row = item_row(design, items, i);
        if (row.id.empty()) {
            continue;
        }
        cut_title(row.title);
        // The i-th price goes with the i-th item. A page with fewer price matches than item
        // matches gives "" to the later rows.
        row.price = i <= prices.match_count() ? prices.submatch_text(i, 1) : "";
        listing.rows.push_back(std::move(row));
    }
    return listing;
}

}  // namespace quorvane
