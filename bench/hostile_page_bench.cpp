// Pages and descriptions built to make lazy patterns scan the rest of the
// text from every opening, parsed next to ordinary ones of the same size:
// the time of each and the ratio (the goal is at most 10). Titles of "&"
// alone decoded (whole, and cut for showing) next to ordinary titles with
// entities, likewise.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "collect/pictures/picture_download.h"
#include "itemlist/listing_page.h"
#include "text/character_entities.h"
#include "text/gbk_conversion.h"

namespace {

using namespace quorvane;

// `piece` repeated up to `bytes`, between the listing region's markers.
std::string listing(const std::string& piece, size_t bytes) {
    std::string body;
    while (body.size() < bytes) {
        body += piece;
    }
    return gbk("排序") + body + gbk("到第");
}

std::string ordinary_item() {
    return "<dl class=\"item\"><dt><a class=\"item-name\" href=\"http://item.example/item.htm?"
           "id=520001234567\" target=\"_blank\">" +
           gbk("男士纯棉短袖T恤 夏季新款") + "</a></dt><dd><span class=\"c-price\">59.00</span>" +
           "<span class=\"sale-num\">128</span></dd></dl>\n";
}

std::string repeated(const std::string& piece, size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
        out += piece;
    }
    return out;
}

// The best of a few runs, in milliseconds.
double time_ms(const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

double parse_listing(const std::string& page) {
    return time_ms([&] {
        PatternSearch items;
        PatternSearch prices;
        read_listing_page(page, items, prices);
    });
}

double description_passes(const std::string& desc, const std::string& folder) {
    PictureJob job;
    job.picture_mode = 2;  // the ordinary pictures are skipped: no fetch is timed
    job.picture_folder = folder;
    return time_ms([&] {
        ItemRecord item;
        item.title = "bench";
        item.desc = desc;
        PatternSearch search;
        download_description_pictures(item, plan_item_pictures(item, {}, search, job), search, job);
    });
}

double decode(const std::string& title) {
    return time_ms([&] { decode_character_entities(title); });
}

double show(const std::string& title) {
    return time_ms([&] { shown_title(title); });
}

void report(const char* what, size_t bytes, double ordinary, double hostile) {
    std::printf("%-44s %4zu KB  ordinary %8.2f ms  hostile %8.2f ms  ratio %6.2f\n", what,
                bytes / 1024, ordinary, hostile, hostile / ordinary);
}

}  // namespace

int main() {
    const std::string folder =
        (std::filesystem::temp_directory_path() / "quorvane-hostile-bench").string();
    for (const size_t bytes : {size_t{20 * 1024}, size_t{100 * 1024}}) {
        const double ordinary = parse_listing(listing(ordinary_item(), bytes));
        report("listing: repeated <a class=\"item-name\"", bytes, ordinary,
               parse_listing(listing("<a class=\"item-name\"", bytes)));
        report("listing: repeated <a class=\"item-name\" href=\"x", bytes, ordinary,
               parse_listing(listing("<a class=\"item-name\" href=\"x", bytes)));
        report("listing: repeated <span class=\"c-price\">", bytes, ordinary,
               parse_listing(listing("<span class=\"c-price\">", bytes)));
        const double ordinary_desc = description_passes(
            repeated(
                "<p>" + gbk("纯棉面料，舒适透气") +
                    "</p><IMG src=\"\"http://img.example/pic/a.jpg\"\" align=\"\"absmiddle\"\">",
                bytes),
            folder);
        report("description: repeated <IMG ", bytes, ordinary_desc,
               description_passes(repeated("<IMG ", bytes), folder));
    }
    for (const size_t bytes : {size_t{400 * 1024}, size_t{2 * 1024 * 1024}}) {
        report("title: repeated &", bytes,
               decode(repeated(gbk("连衣裙&amp;半身裙 &#39;夏&#39; "), bytes)),
               decode(std::string(bytes, '&')));
        report("title shown: repeated &", bytes,
               show(repeated(gbk("连衣裙&amp;半身裙 &#39;夏&#39; "), bytes)),
               show(std::string(bytes, '&')));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
