#pragma once

#include <map>
#include <set>
#include <string>

// Faults met by shop and category listing pages only: item pages, answers
// and pictures never meet them.
namespace quorvane::sandbox {

// A listing page is numbered by its "pageNum"; an address without one (the
// shop's first search page "/search.htm?search=y", the shop's root, a
// category's first address) is page 0, the page the crawler recognises a
// shop or category by.
struct PageFaults {
    // Shares of one draw per request, taken in this order, so that they
    // never overlap: a request drawn below `reset` is reset, the next
    // `cut_short` of the range is cut short, and so on. A retry draws anew.
    double reset = 0;        // the status line, then the connection drops
    double cut_short = 0;    // the body cut to half its declared length
    double unavailable = 0;  // 503 with a small error page, no listing
    double slow = 0;         // answered slow_ms later
    int slow_ms = 0;
    // Pages answered the same way on every attempt.
    std::set<int> verification_pages{};  // a slider-verification page, status 200
    std::set<int> login_pages{};         // a redirect to the login page on the main host
};

enum class PageFault { none, reset, cut_short, unavailable, slow, verification, login };

// What a request of listing page `number` meets; `draw` lies in [0, 1).
PageFault page_fault(const PageFaults& faults, int number, double draw);

// The page number of a listing request from its query's parameters.
int listing_page_number(const std::map<std::string, std::string>& parameters);

// The login page's path on the main host.
inline constexpr const char* login_path = "/member/login.jhtml";

// Where a listing page on the login list sends the client: the login page
// on `main_base` ("http://host:port"), with `original` as its redirectURL.
std::string login_address(const std::string& main_base, const std::string& original);

// The GBK pages these faults answer with; none holds a listing frame.
std::string verification_page();
std::string login_page();
std::string unavailable_page();

}  // namespace quorvane::sandbox
