/*
 * Runs the marketplace simulator's HTTP servers and turns each request into an Answer that serve()
 * then delivers, holds or breaks. start() binds one server per port (main, mall, then one per
 * shop) and only then starts a listening thread for each. Every route passes through serve(),
 * which adds the configured delays and hangs before a producer (gateway, proxy, item page, picture
 * or shop page) builds the Answer. It then chooses a reset, a truncation, zero padding or a plain
 * body. The fault plans, draw counters and log share one mutex, because handlers run on many pool
 * threads at once.
 */
#include "sandbox/sandbox.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>

#include "sandbox/certificates.h"
#include "sandbox/gateway.h"
#include "sandbox/json_text.h"
#include "sandbox/pages.h"
#include "sandbox/picture_bytes.h"
#include "text/gbk_conversion.h"

namespace quorvane::sandbox {
namespace {

// 64-bit FNV-1a over the bytes. The `hash` parameter lets one hash act as the basis of another;
// fault_draw uses this to fold the seed in.
uint64_t fnv1a(std::string_view text, uint64_t hash = 1469598103934665603ULL) {
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Everything after the first '?' of the raw target, or empty when there is none, so parse_query
// always sees only the query.
std::string query_of(const httplib::Request& request) {
    const size_t question = request.target.find('?');
    return question == std::string::npos ? std::string() : request.target.substr(question + 1);
}

const char* content_type_of(PictureFormat format) {
    switch (format) {
        case PictureFormat::jpeg:
            return "image/jpeg";
        case PictureFormat::png:
            return "image/png";
        case PictureFormat::gif:
            return "image/gif";
    }
    // Reached only if `format` holds a value outside the three cases.
    return "application/octet-stream";
}

}  // namespace

// The keys ending in 99 and 88 are the ones proxy() selects for its /item_get and
// outService4getItem routes.
std::vector<ApiCredential> SandboxConfig::default_credentials() {
    return {{"21000001", "sandbox-secret-one"},
            {"21000002", "sandbox-secret-two"},
            {"31000099", "proxy-one-secret"},
            {"31000088", "proxy-two-secret"}};
}

// config_ is declared before catalogue_, so it has already been moved in when make_catalogue reads
// it. The plans are copied into the *_left_ maps, so counting them down leaves config_.faults as
// configured.
Sandbox::Sandbox(SandboxConfig config)
    : config_(std::move(config)), catalogue_(make_catalogue(config_.size, config_.seed)) {
    failing_items_left_ = config_.faults.failing_items;
    throttled_left_ = config_.faults.throttled_keys;
    failing_pictures_left_ = config_.faults.failing_pictures;
}

Sandbox::~Sandbox() { stop(); }

// On any failure after servers exist, stop() clears them. threads_ is still empty then, so nothing
// is joined.
bool Sandbox::start() {
    // "wb" truncates, so each start begins a fresh log.
    if (!config_.log_file.empty()) {
        log_.reset(std::fopen(config_.log_file.c_str(), "wb"));
        if (!log_) {
            return false;
        }
    }
    // One authority and one host certificate are shared by every server. Without TLS, `host` stays
    // empty and plain servers are made.
    std::optional<HostCertificate> host;
    if (config_.tls) {
        auto authority = CertificateAuthority::make("Quorvane sandbox authority");
        if (!authority) {
            return false;
        }
        authority_ = std::make_unique<CertificateAuthority>(std::move(*authority));
        host = authority_->issue("IP:127.0.0.1,DNS:localhost");
        if (!host) {
            return false;
        }
    }
    // Index 0 is the main host and index 1 the mall host; both get route_main. Shop i gets index i
    // + 2, which matches the ports_ layout that main_host and shop_host read.
    const size_t count = 2 + catalogue_.shops.size();
    for (size_t i = 0; i < count; ++i) {
        // The servers take their own references to the certificate and key.
        std::unique_ptr<httplib::Server> server;
        if (host) {
            server = std::make_unique<httplib::SSLServer>(host->certificate.get(), host->key.get());
        } else {
            server = std::make_unique<httplib::Server>();
        }
        if (!server->is_valid()) {
            stop();
            return false;
        }
        // A thread per kept-alive connection: five workers with up to 16
        // picture connections each, and room for the rest.
        server->new_task_queue = [] { return new httplib::ThreadPool(96); };
        // Headers and body are separate writes; without this Nagle's
        // algorithm stalls every kept-alive connection.
        server->set_tcp_nodelay(true);
        // The high cap stops the library from closing a busy kept-alive connection after a few
        // requests.
        server->set_keep_alive_max_count(100000);
        // Idle kept-alive connections close after a second, so that a stop
        // never waits long for a client that holds one open.
        server->set_keep_alive_timeout(1);
        if (i < 2) {
            route_main(*server);
        } else {
            route_shop(*server, i - 2);
        }
        // Ports are bound before any thread listens, so ports_ is complete when a listener starts.
        const int port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            stop();
            return false;
        }
        ports_.push_back(port);
        servers_.push_back(std::move(server));
    }
    // Each thread gets the raw pointer. servers_ keeps ownership until stop() has joined the
    // thread.
    for (auto& server : servers_) {
        httplib::Server* s = server.get();
        threads_.emplace_back([s] { s->listen_after_bind(); });
    }
    // Waits until every server accepts connections, so a caller can use the hosts as soon as
    // start() returns true.
    for (auto& server : servers_) {
        while (!server->is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// stopping_ is set under the mutex so that a request in serve's hang wait cannot check the flag
// and then miss the notify. Hung handlers are woken before server->stop(), because their pool
// threads must return before the joins can finish. A second call, such as from the destructor,
// finds both vectors empty.
void Sandbox::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_.store(true);
    }
    stopped_.notify_all();
    for (auto& server : servers_) {
        server->stop();
    }
    for (auto& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    servers_.clear();
}

// ports_.at throws before start() has bound the ports.
std::string Sandbox::main_host() const { return "127.0.0.1:" + std::to_string(ports_.at(0)); }

std::string Sandbox::shop_host(size_t shop) const {
    return "127.0.0.1:" + std::to_string(ports_.at(2 + shop));
}

std::string Sandbox::scheme() const { return config_.tls ? "https://" : "http://"; }

std::string Sandbox::authority_pem() const {
    return authority_ ? authority_->certificate_pem() : std::string();
}

MarketplaceEndpoints Sandbox::endpoints() const {
    // Plain values stay as they always were: a value without a scheme is http.
    const std::string prefix = config_.tls ? scheme() : std::string();
    MarketplaceEndpoints endpoints;
    endpoints.item_page_host = prefix + main_host();
    endpoints.mall_item_page_host = prefix + "127.0.0.1:" + std::to_string(ports_.at(1));
    endpoints.gateway_host = prefix + main_host();
    endpoints.proxy_host_1 = prefix + main_host();
    endpoints.proxy_host_2 = prefix + main_host();
    return endpoints;
}

// CRLF line endings. For example, an empty ca_file ends the text after the proxy_host_2 line;
// "ca.pem" adds "ca_file=ca.pem\r\n".
std::string Sandbox::endpoints_section(const std::string& ca_file) const {
    const MarketplaceEndpoints e = endpoints();
    return "[ENDPOINTS]\r\nitem_page_host=" + e.item_page_host +
           "\r\nmall_item_page_host=" + e.mall_item_page_host +
           "\r\ngateway_host=" + e.gateway_host + "\r\nproxy_host_1=" + e.proxy_host_1 +
           "\r\nproxy_host_2=" + e.proxy_host_2 + "\r\n" +
           (ca_file.empty() ? "" : "ca_file=" + ca_file + "\r\n");
}

// A header comment, then one "key secret" line per configured credential in config order.
std::string Sandbox::credentials_text() const {
    std::string text = "# app_key app_secret\n";
    for (const ApiCredential& c : config_.credentials) {
        text += c.app_key + " " + c.app_secret + "\n";
    }
    return text;
}

void Sandbox::route_main(httplib::Server& server) {
    // The gateway takes its call entirely from the query string; the proxies take theirs from a
    // POST body.
    server.Get("/router/rest", [this](const httplib::Request& q, httplib::Response& r) {
        serve(q, r, [&] { return gateway(q); });
    });
    server.Post("/item_get", [this](const httplib::Request& q, httplib::Response& r) {
        serve(q, r, [&] { return proxy(q, "99"); });
    });
    server.Post("/office/outUserDelegate/outService4getItem.run",
                [this](const httplib::Request& q, httplib::Response& r) {
                    serve(q, r, [&] { return proxy(q, "88"); });
                });
    server.Get("/item.htm", [this](const httplib::Request& q, httplib::Response& r) {
        serve(q, r, [&] {
            // A missing id and an unknown id both give the 404 page.
            const auto parameters = parse_query(query_of(q));
            const auto id = parameters.find("id");
            const Item* item = id == parameters.end() ? nullptr : catalogue_.find_item(id->second);
            if (item == nullptr) {
                return Answer{404, "text/html; charset=gbk", "<html>no such item</html>"};
            }
            return Answer{200, "text/html; charset=gbk", item_page(*item)};
        });
    });
    server.Get(login_path, [this](const httplib::Request& q, httplib::Response& r) {
        serve(q, r, [] { return Answer{200, "text/html; charset=gbk", login_page()}; });
    });
    // Any path ending in .jpg, .png or .gif reaches picture(), which picks the format from the
    // extension.
    server.Get(R"(/.*\.(jpg|png|gif))", [this](const httplib::Request& q, httplib::Response& r) {
        serve(q, r, [&] { return picture(q.path); });
    });
}

// One handler serves the search page, category pages and the root. Only the category pattern fills
// request.matches[1], which shop_page uses as the last fallback for the category id.
void Sandbox::route_shop(httplib::Server& server, size_t shop) {
    auto handler = [this, shop](const httplib::Request& q, httplib::Response& r) {
        serve(q, r, [&] { return shop_page(q, shop); });
    };
    server.Get("/search.htm", handler);
    server.Get(R"(/category-(\d+)\.htm)", handler);
    server.Get("/", handler);
}

// Set under the mutex for the same reason as stop(). The flag is never cleared, so hang paths stay
// answered from then on.
void Sandbox::release_hangs() {
    {
        std::lock_guard lock(mutex_);
        hangs_released_.store(true);
    }
    stopped_.notify_all();
}

// Order matters: the request is counted and logged first, then delayed, then held, and only then
// produced. A held request has therefore already appeared in the log and in requests_served().
void Sandbox::serve(const httplib::Request& request, httplib::Response& response,
                    const std::function<Answer()>& produce) {
    ++requests_;
    log_request(request);
    const Faults& faults = config_.faults;
    if (faults.latency_ms > 0 || faults.jitter_ms > 0) {
        // Each draw is keyed by the target, so a repeated target meets the same jitter sequence.
        // For example, a draw of 0.5 with jitter_ms 40 adds 20 ms to latency_ms.
        const int jitter =
            faults.jitter_ms > 0
                ? static_cast<int>(fault_draw("jitter " + request.target) * faults.jitter_ms)
                : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(faults.latency_ms + jitter));
    }
    // Every matching prefix adds its delay, so overlapping prefixes add up.
    for (const auto& [prefix, delay_ms] : faults.slow_paths) {
        if (request.path.rfind(prefix, 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        }
    }
    // Each matching hang prefix waits; once hangs are released the predicate is already true, so
    // further matches pass at once.
    for (const std::string& prefix : faults.hang_paths) {
        if (request.path.rfind(prefix, 0) == 0) {
            std::unique_lock lock(mutex_);
            stopped_.wait(lock, [this] { return stopping_.load() || hangs_released_.load(); });
            if (stopping_.load()) {
                return;  // the server is stopping; the client never got an answer
            }
        }
    }
    const Answer answer = produce();
    response.status = answer.status;
    if (!answer.location.empty()) {
        response.set_header("Location", answer.location);
    }
    // A reset in the Answer wins over everything else. The reset draw happens only when
    // reset_fraction is positive. The truncate draw is skipped for reset answers and empty bodies,
    // so per-target draw counts depend on these earlier outcomes.
    const bool reset =
        answer.reset || (faults.reset_fraction > 0 &&
                         fault_draw("reset " + request.target) < faults.reset_fraction);
    const bool truncate =
        !reset && !answer.body.empty() &&
        (answer.cut_short || (faults.truncate_fraction > 0 &&
                              fault_draw("truncate " + request.target) < faults.truncate_fraction));
    if (reset) {
        // The status line and headers go out, then the connection drops.
        response.set_chunked_content_provider(answer.content_type,
                                              [](size_t, httplib::DataSink&) { return false; });
        return;
    }
    if (truncate) {
        // The provider runs after serve returns, so the shared_ptr keeps the body alive. For
        // example, for 1000 bytes it declares 1000, writes 500 at offset 0, then fails at offset
        // 500.
        const auto body = std::make_shared<std::string>(answer.body);
        response.set_content_provider(
            body->size(), answer.content_type,
            [body](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(body->data(), body->size() / 2);
                    return true;
                }
                return false;  // half the declared length, then the connection drops
            });
        return;
    }
    if (answer.padded_size > answer.body.size()) {
        // Large pictures are made as they are sent, so that serving many
        // at once holds little.
        const auto head = std::make_shared<std::string>(answer.body);
        // Example: 300 picture bytes padded to 1 MiB. The call at offset 0 writes all 300; later
        // calls at offsets past 300 write at most 64 KiB of zeros each until the declared size is
        // reached.
        response.set_content_provider(
            answer.padded_size, answer.content_type,
            [head](size_t offset, size_t length, httplib::DataSink& sink) {
                static const std::string zeros(size_t{64} << 10, '\0');
                if (offset < head->size()) {
                    return sink.write(head->data() + offset, head->size() - offset);
                }
                return sink.write(zeros.data(), std::min(length, zeros.size()));
            });
        return;
    }
    response.set_content(answer.body, answer.content_type);
}

// A count of 2 fails the first two calls and then stops. A negative count is never decremented, so
// it fails every call. An absent key or zero count never fails. The lock is needed because
// handlers consume plans concurrently.
bool Sandbox::take_failure(std::map<std::string, int>& plan, const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = plan.find(key);
    if (it == plan.end() || it->second == 0) {
        return false;
    }
    if (it->second > 0) {
        --it->second;
    }
    return true;
}

// A number in [0, 1) from the seed, what is drawn for, and how often it was
// drawn before: the same run of requests meets the same faults.
double Sandbox::fault_draw(const std::string& what) {
    // Draw counters are per `what`, so different faults and targets advance independently.
    uint64_t count = 0;
    {
        std::lock_guard lock(mutex_);
        count = draws_[what]++;
    }
    // The seed's hash is the basis, so a different seed gives a different fault sequence.
    uint64_t hash = fnv1a(what + "#" + std::to_string(count), fnv1a(std::to_string(config_.seed)));
    // The last bytes hashed (the count) barely reach the high bits the draw
    // is taken from: mix them in.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    // The top 53 bits fit a double exactly; dividing by 2^53 gives at least 0 and always less than
    // 1.
    return static_cast<double>(hash >> 11) / static_cast<double>(1ULL << 53);
}

// Errors still return HTTP 200 with an XML error body. An unknown item is checked before the plan,
// so unknown ids consume no failure counts.
Sandbox::Answer Sandbox::item_answer_for(const std::string& num_iid) {
    const Item* item = catalogue_.find_item(num_iid);
    if (item == nullptr) {
        return {200, "text/xml", error_answer(15, "Remote service error", "item not found")};
    }
    if (take_failure(failing_items_left_, num_iid)) {
        return {200, "text/xml",
                error_answer(15, "Remote service error", "isp.item-service-unavailable")};
    }
    return {200, "text/xml", quorvane::sandbox::item_answer(*item, scheme() + main_host())};
}

// Throttling is checked only after the call is accepted, so rejected calls use up no throttle
// counts for their app key.
Sandbox::Answer Sandbox::gateway(const httplib::Request& request) {
    const auto parameters = parse_query(query_of(request));
    const GatewayVerdict verdict =
        check_gateway_call(parameters, config_.credentials, config_.clock->now());
    if (!verdict.accepted) {
        return {200, "text/xml", error_answer(verdict.code, verdict.msg)};
    }
    if (take_failure(throttled_left_, verdict.app_key)) {
        return {200, "text/xml", error_answer(7, "App Call Limited", "accesscontrol.limited")};
    }
    return item_answer_for(verdict.num_iid);
}

// Only credentials whose key ends with `key_suffix` can sign this route. For example, "99" picks
// the keys ending in 99; keys shorter than two characters are skipped.
Sandbox::Answer Sandbox::proxy(const httplib::Request& request, const std::string& key_suffix) {
    std::vector<std::string> secrets;
    for (const ApiCredential& c : config_.credentials) {
        if (c.app_key.size() >= 2 && c.app_key.compare(c.app_key.size() - 2, 2, key_suffix) == 0) {
            secrets.push_back(c.app_secret);
        }
    }
    std::string num_iid;
    // check_proxy_body fills num_iid when it accepts the body.
    if (!check_proxy_body(request.body, secrets, num_iid)) {
        return {200, "text/xml", error_answer(25, "Invalid digest")};
    }
    return item_answer_for(num_iid);
}

Sandbox::Answer Sandbox::picture(const std::string& path) {
    // "/missing/" paths 404 every time. Because of the short-circuit, they never consume a count
    // from failing_pictures.
    if (path.find("/missing/") != std::string::npos || take_failure(failing_pictures_left_, path)) {
        return {404, "text/html", "<html><body>404 Not Found</body></html>"};
    }
    // Anything not ending in .png or .gif is served as JPEG, which covers the .jpg route.
    const PictureFormat format = path.ends_with(".png")   ? PictureFormat::png
                                 : path.ends_with(".gif") ? PictureFormat::gif
                                                          : PictureFormat::jpeg;
    // An empty 200 with no padding, since padded_size stays 0.
    if (path.find("/empty/") != std::string::npos) {
        return {200, content_type_of(format), ""};
    }
    // When config_.picture_bytes is 0 or not larger than the bytes, serve sends them plainly.
    return {200, content_type_of(format), std::string(picture_bytes(format)),
            config_.picture_bytes};
}

Sandbox::Answer Sandbox::shop_page(const httplib::Request& request, size_t shop_index) {
    const Shop& shop = catalogue_.shops.at(shop_index);
    const auto parameters = parse_query(query_of(request));
    auto parameter = [&parameters](const char* name) {
        const auto it = parameters.find(name);
        return it == parameters.end() ? std::string() : it->second;
    };
    // The id comes from scid, then catId, then categoryp, then the /category-N.htm capture.
    std::string category_id = parameter("scid");
    if (category_id.empty()) {
        category_id = parameter("catId");
    }
    if (category_id.empty()) {
        category_id = parameter("categoryp");
    }
    if (category_id.empty() && request.matches.size() > 1) {
        category_id = request.matches[1];
    }
    // With no id the whole shop is listed. An id that matches no category lists nothing; if two
    // categories share an id, the last one wins.
    const std::vector<size_t>* items = &shop.items;
    static const std::vector<size_t> none;
    if (!category_id.empty()) {
        items = &none;
        for (const Category& category : shop.categories) {
            if (category.id == category_id) {
                items = &category.items;
            }
        }
    }
    const std::string page_text = parameter("pageNum");
    // atoi makes a non-numeric pageNum 0 and passes it on unchanged.
    const int page = page_text.empty() ? 1 : std::atoi(page_text.c_str());
    Answer answer{200, "text/html; charset=gbk", {}};
    const PageFaults& faults = config_.faults.pages;
    // A draw is taken for every listing request, so the page-fault sequence follows the order of
    // targets.
    switch (
        page_fault(faults, listing_page_number(parameters), fault_draw("page " + request.target))) {
        case PageFault::verification:
            answer.body = verification_page();
            return answer;
        case PageFault::login:
            // The login address carries the full shop URL that was asked for, scheme included.
            answer.status = 302;
            answer.location = login_address(scheme() + main_host(),
                                            scheme() + shop_host(shop_index) + request.target);
            return answer;
        case PageFault::unavailable:
            answer.status = 503;
            answer.body = unavailable_page();
            return answer;
        // Slow, reset and cut_short pages still build the listing. serve applies the two flags
        // when it sends the answer.
        case PageFault::slow:
            std::this_thread::sleep_for(std::chrono::milliseconds(faults.slow_ms));
            break;
        case PageFault::reset:
            answer.reset = true;
            break;
        case PageFault::cut_short:
            answer.cut_short = true;
            break;
        case PageFault::none:
            break;
    }
    // Item links point at the main host with the scheme.
    answer.body = listing_page(catalogue_, shop, *items, page, scheme() + main_host());
    return answer;
}

void Sandbox::log_request(const httplib::Request& request) {
    if (!log_) {
        return;
    }
    // The line is built outside the lock; only the write and flush are guarded, so concurrent
    // lines never interleave.
    std::string line = "{\"method\":" + json_string(request.method) +
                       ",\"target\":" + json_string(request.target) + ",\"headers\":[";
    bool first = true;
    for (const auto& [name, value] : request.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT") {
            continue;  // added by the server library, not sent by the client
        }
        // Headers are written as [name, value] pairs, so repeated headers keep every value.
        line += (first ? "[" : ",[") + json_string(name) + "," + json_string(value) + "]";
        first = false;
    }
    line += "],\"body\":" + json_string(request.body) + "}\n";
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), log_.get());
    // The flush after each line keeps the log complete even if the process ends abruptly.
    std::fflush(log_.get());
}

std::string Sandbox::dump_json() const {
    const std::string base = scheme() + main_host();
    // Titles and field values are stored as GBK and converted here, so the whole dump is UTF-8.
    auto utf8 = [](const std::string& gbk_text) {
        return json_string(gbk_to_utf8(gbk_text), true);
    };
    // Addresses are absolute, prefixed with the main host and scheme.
    auto picture_json = [&base](const Picture& p) {
        const char* state = p.state == PictureState::missing ? "missing"
                            : p.state == PictureState::empty ? "empty"
                                                             : "ok";
        return "{\"url\":" + json_string(base + p.path) + ",\"state\":\"" + state +
               "\",\"taobao\":" + (p.on_taobao_space() ? "true" : "false") + "}";
    };
    std::ostringstream out;
    out << "{\"seed\":" << catalogue_.seed << ",\"page_size\":" << catalogue_.size.page_size
        << ",\"endpoints\":{";
    const MarketplaceEndpoints e = endpoints();
    out << "\"item_page_host\":" << json_string(e.item_page_host)
        << ",\"mall_item_page_host\":" << json_string(e.mall_item_page_host)
        << ",\"gateway_host\":" << json_string(e.gateway_host)
        << ",\"proxy_host_1\":" << json_string(e.proxy_host_1)
        << ",\"proxy_host_2\":" << json_string(e.proxy_host_2) << "},\"credentials\":[";
    for (size_t i = 0; i < config_.credentials.size(); ++i) {
        out << (i ? "," : "") << "{\"app_key\":" << json_string(config_.credentials[i].app_key)
            << ",\"app_secret\":" << json_string(config_.credentials[i].app_secret) << "}";
    }
    out << "],\"shops\":[";
    for (size_t s = 0; s < catalogue_.shops.size(); ++s) {
        const Shop& shop = catalogue_.shops[s];
        out << (s ? "," : "") << "{\"host\":" << json_string(shop_host(s))
            << ",\"address\":" << json_string(scheme() + shop_host(s) + "/")
            << ",\"design\":" << json_string(design_name_utf8(shop.design), true)
            << ",\"pages\":" << catalogue_.pages_of(shop.items.size()) << ",\"items\":[";
        for (size_t i = 0; i < shop.items.size(); ++i) {
            out << (i ? "," : "") << json_string(catalogue_.items[shop.items[i]].num_iid);
        }
        out << "],\"categories\":[";
        for (size_t c = 0; c < shop.categories.size(); ++c) {
            const Category& category = shop.categories[c];
            out << (c ? "," : "") << "{\"id\":" << json_string(category.id) << ",\"address\":"
                << json_string(category_address(category, shop_host(s), scheme()))
                << ",\"pages\":" << catalogue_.pages_of(category.items.size()) << ",\"items\":[";
            for (size_t i = 0; i < category.items.size(); ++i) {
                out << (i ? "," : "") << json_string(catalogue_.items[category.items[i]].num_iid);
            }
            out << "]}";
        }
        out << "]}";
    }
    out << "],\"items\":[";
    for (size_t i = 0; i < catalogue_.items.size(); ++i) {
        const Item& item = catalogue_.items[i];
        // Each item starts on its own line, so the large array stays readable line by line.
        out << (i ? ",\n" : "\n") << "{\"num_iid\":" << json_string(item.num_iid)
            << ",\"shop\":" << item.shop << ",\"title\":" << utf8(item.title)
            << ",\"price\":" << json_string(item.price)
            << ",\"address\":" << json_string(base + "/item.htm?id=" + item.num_iid)
            << ",\"declared_encoding\":\"" << (item.declared_utf8 ? "utf-8" : "gb2312")
            << "\",\"food_security\":" << (item.food_security.empty() ? "false" : "true")
            << ",\"skus\":[";
        for (size_t k = 0; k < item.skus.size(); ++k) {
            const Sku& sku = item.skus[k];
            out << (k ? "," : "") << "{\"price\":" << json_string(sku.price)
                << ",\"quantity\":" << json_string(sku.quantity)
                << ",\"outer_id\":" << json_string(sku.outer_id)
                << ",\"properties\":" << json_string(sku.properties) << "}";
        }
        out << "],\"main_pictures\":[";
        for (size_t k = 0; k < item.main_pictures.size(); ++k) {
            out << (k ? "," : "") << picture_json(item.main_pictures[k]);
        }
        out << "],\"prop_pictures\":[";
        for (size_t k = 0; k < item.prop_pictures.size(); ++k) {
            out << (k ? "," : "")
                << "{\"properties\":" << json_string(item.prop_pictures[k].properties)
                << ",\"picture\":" << picture_json(item.prop_pictures[k].picture) << "}";
        }
        out << "],\"desc_pictures\":[";
        for (size_t k = 0; k < item.desc_pictures.size(); ++k) {
            out << (k ? "," : "") << picture_json(item.desc_pictures[k]);
        }
        out << "],\"wireless_pictures\":[";
        for (size_t k = 0; k < item.wireless_pictures.size(); ++k) {
            out << (k ? "," : "") << picture_json(item.wireless_pictures[k]);
        }
        out << "],\"fields\":{";
        bool first = true;
        // Field names are written as stored; only the values go through the GBK conversion.
        for (const auto& [name, value] : item.fields) {
            out << (first ? "" : ",") << json_string(name) << ":" << utf8(value);
            first = false;
        }
        out << "}}";
    }
    out << "\n]}\n";
    return out.str();
}

}  // namespace quorvane::sandbox
