/*
 * Runs several libcurl transfers side by side on the calling thread. That thread's single multi
 * handle is shared with every other set and request the thread makes, and cookies and TLS sessions
 * are shared process-wide through one share handle. add queues a transfer keyed by priority then
 * id. start_waiting turns queued transfers into Exchanges, up to max_running and, with a HeldBytes
 * limit, only while it has room. drive advances every transfer, collects finished ones into
 * ended_, ends stalled ones and polls. take loops over start_waiting and drive until its id has a
 * result, and cancellation sends everything through abort_all.
 */
#include "net/transfer_set.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <string_view>

#include "net/trusted_authorities.h"

namespace quorvane {
namespace {

using Clock = std::chrono::steady_clock;

// Any code not listed here maps to other. A body refused in on_body ends with a write error, but
// end reports too_large before it ever consults this mapping.
TransferFailure transfer_failure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return TransferFailure::host_not_found;
        case CURLE_COULDNT_CONNECT:
            return TransferFailure::refused;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return TransferFailure::reset;
        case CURLE_PARTIAL_FILE:
            return TransferFailure::cut_short;
        case CURLE_OPERATION_TIMEDOUT:
            return TransferFailure::timed_out;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return TransferFailure::certificate;
        case CURLE_FILESIZE_EXCEEDED:
            return TransferFailure::too_large;
        case CURLE_ABORTED_BY_CALLBACK:
            return TransferFailure::cancelled;
        default:
            return TransferFailure::other;
    }
}

// curl_global_init must run once before any handle is made; call_once makes concurrent first calls
// wait for it.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the process's transfers share: the cookie store of the requests
// that use it (only those turn the cookie engine on), and the TLS sessions,
// so that a new connection to a host resumes its session instead of a full
// handshake. Each kind of data has its own lock.
class SharedData {
public:
    // The callbacks find this object through the userdata pointer, so it must never move;
    // shared_data allocates it once and never frees it.
    SharedData() : share_(curl_share_init()) {
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    CURLSH* share() const { return share_; }

private:
    // Every other kind of data libcurl asks to lock shares the third mutex.
    std::mutex& mutex_for(curl_lock_data data) {
        switch (data) {
            case CURL_LOCK_DATA_COOKIE:
                return cookies_;
            case CURL_LOCK_DATA_SSL_SESSION:
                return sessions_;
            default:
                return other_;
        }
    }
    // The requested access kind is ignored: shared and exclusive requests both take the same
    // exclusive mutex.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<SharedData*>(self)->mutex_for(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<SharedData*>(self)->mutex_for(data).unlock();
    }
    CURLSH* share_;
    std::mutex cookies_;
    std::mutex sessions_;
    std::mutex other_;
};

SharedData& shared_data() {
    static SharedData* data = new SharedData();  // lives until exit: handles refer to it
    return *data;
}

// One multi handle per thread: its connection cache outlives the easy
// handles, so every request of the thread can reuse a kept-alive
// connection. Each transfer gets a fresh easy handle, which leaves nothing
// of one request's options or cookie settings to the next.
class ThreadConnection {
public:
    ThreadConnection() : multi_(curl_multi_init()) {}
    ~ThreadConnection() { curl_multi_cleanup(multi_); }
    ThreadConnection(const ThreadConnection&) = delete;
    ThreadConnection& operator=(const ThreadConnection&) = delete;
    CURLM* multi() const { return multi_; }

private:
    CURLM* multi_;
};

CURLM* thread_multi() {
    global_init();
    // A handle added here belongs to the calling thread's multi, so a TransferSet must be used
    // only on the thread that built it.
    thread_local ThreadConnection connection;
    return connection.multi();
}

// Control bytes, space, DEL and every byte of 0x80 or more are illegal here, along with the listed
// characters; "%" passes through unchanged.
bool legal_in_request_line(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) {
        return false;
    }
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        default:
            return true;
    }
}

}  // namespace

// "/a b" becomes "/a%20b", and byte 0xE4 becomes "%E4": the high nibble, then the low nibble, as
// upper-case hex.
std::string request_line_path(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (legal_in_request_line(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

// One transfer's easy handle and everything it points at while it runs.
struct TransferSet::Exchange {
    // curl_easy_init may leave the handle null, which prepare reports as false. The header list
    // starts empty.
    explicit Exchange(HttpTransfer t)
        : transfer(std::move(t)),
          handle(curl_easy_init(), curl_easy_cleanup),
          headers(nullptr, curl_slist_free_all) {}

    // False when no handle could be made.
    bool prepare();

    // Returning fewer bytes than were given aborts the transfer, and too_large lets end name the
    // reason. A transfer that is not wanted is charged against the shared limit; when the limit is
    // full, the transfer pauses instead of buffering.
    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const size_t bytes = size * count;
        self->last_activity = Clock::now();
        // With 20 bytes left below the cap, a 30-byte piece is refused; the body never exceeds
        // max_body_bytes.
        if (self->result.body.size() + bytes > max_body_bytes) {
            self->too_large = true;
            return 0;  // aborts the transfer
        }
        if (self->limit != nullptr && !self->wanted) {
            if (!self->limit->try_hold(bytes)) {
                self->paused = true;
                return CURL_WRITEFUNC_PAUSE;  // the same bytes come again on resuming
            }
            // held counts what this exchange has charged, so take_over can give back exactly that
            // much.
            self->held += bytes;
        }
        // An empty body marks the first piece, which is the only time the declared length is
        // reserved.
        if (self->result.body.empty()) {
            self->reserve_declared_length();
        }
        self->result.body.append(data, bytes);
        return bytes;
    }

    // Before each request of the exchange, redirects included: once on
    // https, an exchange never goes back to plain http.
    static int on_request(void* user, char*, char*, int, int) {
        // The effective address is the one about to be requested, including each redirect target.
        auto* self = static_cast<Exchange*>(user);
        char* url = nullptr;
        curl_easy_getinfo(self->handle.get(), CURLINFO_EFFECTIVE_URL, &url);
        const bool secure = url != nullptr && std::string_view(url).substr(0, 8) == "https://";
        if (self->went_secure && !secure) {
            return CURL_PREREQFUNC_ABORT;
        }
        self->went_secure = self->went_secure || secure;
        return CURL_PREREQFUNC_OK;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const size_t bytes = size * count;
        self->last_activity = Clock::now();
        const std::string_view line(data, bytes);
        // A new status line starts the block of the next response (redirects,
        // "100 Continue"): only the last response's headers are kept.
        if (line.substr(0, 5) == "HTTP/") {
            self->result.headers.clear();
        }
        // Header text past the cap is dropped without failing the transfer.
        if (self->result.headers.size() + bytes <= max_body_bytes) {
            self->result.headers.append(line);
        }
        return bytes;
    }

    HttpTransfer transfer;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers;
    // The address built by prepare, kept alongside the handle that was given it.
    std::string url;
    std::shared_ptr<const std::string> trust;  // the CA blob, kept while the handle uses it
    // libcurl writes its failure message here; end reads it for certificate failures.
    std::array<char, CURL_ERROR_SIZE> error{};
    bool went_secure = false;
    HttpResult result;
    // The stall clock: set by prepare, by each body or header piece, and by drive while the
    // exchange waits for room.
    Clock::time_point last_activity = Clock::now();
    bool too_large = false;
    // The set's byte limit, or null when the set has none.
    HeldBytes* limit = nullptr;
    bool wanted = false;  // taken: its bytes are no longer held
    bool paused = false;  // waits for room under the limit
    // Bytes charged to limit and not yet released.
    size_t held = 0;

    // A body of a declared length gets its room at once: grown piece by
    // piece it would pass through copies of half its size and more, which
    // large pictures held side by side leave scattered over the heap.
    void reserve_declared_length() {
        // The length stays -1 when the server declares none; only a length from 1 up to the cap is
        // reserved.
        curl_off_t length = -1;
        if (curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length > 0 && static_cast<uint64_t>(length) <= max_body_bytes) {
            result.body.reserve(static_cast<size_t>(length));
        }
    }

    // Called by take, end and abort_all. Zeroing held keeps a second call from releasing the same
    // bytes twice.
    void take_over() {
        wanted = true;
        if (limit != nullptr) {
            limit->release(held);
        }
        held = 0;
    }
};

bool TransferSet::Exchange::prepare() {
    CURL* easy = handle.get();
    if (easy == nullptr) {
        return false;
    }
    // Every handle joins the share, but cookies are read and stored only when the engine is
    // started below.
    curl_easy_setopt(easy, CURLOPT_SHARE, shared_data().share());
    if (transfer.use_cookie_store) {
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // starts the cookie engine
    }
    const ParsedAddress& target = transfer.target;
    url = (target.secure ? "https://" : "http://") + target.host;
    if (target.port != 0 && target.port != (target.secure ? 443 : 80)) {
        url += ":" + std::to_string(target.port);
    }
    url += request_line_path(target.path.empty() ? "/" : target.path);

    // curl_slist_append returns the list head, or null when it fails. Releasing before reset keeps
    // the unique_ptr from freeing the list it adopts; on failure the list is unchanged and that
    // line is left out.
    auto add_header = [this](const std::string& line) {
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (appended != nullptr) {
            headers.release();
            headers.reset(appended);
        }
    };
    for (const std::string& line : transfer.header_lines) {
        add_header(line);
    }
    // An empty Expect header stops libcurl from sending its own for a POST body.
    add_header("Expect:");  // never "Expect: 100-continue"

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Redirects may go from http to https, never back nor anywhere else.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, target.secure ? "https" : "http,https");
    // on_request runs before each request, redirects included; PREREQDATA gives it this exchange.
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_request);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error.data());
    // Certificates and host names are verified (libcurl's defaults, set
    // here so that no change of defaults can turn them off) against the
    // system's store, with the private authority added when there is one.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const TrustAnchors anchors = trust_anchors();
    if (anchors.system_directory) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);  // the directory holds the same store
    }
    // Held as a member because the blob is not copied; the bytes must outlive the handle.
    trust = anchors.private_pem;
    if (trust) {
        curl_blob blob{const_cast<char*>(trust->data()), trust->size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    // Dot segments such as "/../" are sent unchanged, matching the encoded path.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Time-outs are kept from using signals, which a process with several threads needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The list stays owned by this Exchange, so it lives as long as the handle that uses it.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, transfer.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, transfer.follow_redirects ? 1L : 0L);
    // An eleventh redirect fails the transfer, and it is reported as other.
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    if (!transfer.reuse_connection) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    // Never the environment's proxy settings: always direct.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // A GET never sends a body. With send_body, the bytes point into transfer.body, which this
    // Exchange owns, and a method other than POST is sent through CUSTOMREQUEST. Without
    // send_body, only the method name changes, so a POST goes out with no body.
    if (transfer.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (transfer.send_body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(transfer.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.data());
        if (transfer.method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, transfer.method.c_str());
        }
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, transfer.method.c_str());
    }
    // A deadline of 0 sets no overall limit, and the stall check in drive still applies.
    if (transfer.deadline.count() > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(transfer.deadline.count()));
    }
    if (transfer.connect_timeout.count() > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(transfer.connect_timeout.count()));
    }
    // The stall clock starts when the transfer starts, not when it was queued.
    last_activity = Clock::now();
    return true;
}

// A running limit of 0 becomes 1. The registration lets a cancel from another thread interrupt
// this thread's curl_multi_poll; with a null token it does nothing.
TransferSet::TransferSet(size_t max_running, const CancelToken* cancel, Done done, HeldBytes* held)
    : max_running_(std::max<size_t>(1, max_running)),
      cancel_(cancel),
      done_(std::move(done)),
      held_(held) {
    CURLM* multi = thread_multi();
    wake_ =
        std::make_unique<CancelToken::Registration>(cancel_, [multi] { curl_multi_wakeup(multi); });
}

TransferSet::~TransferSet() {
    // abort_all takes every handle out of the multi handle before the exchanges that own them are
    // destroyed.
    abort_all();
    wake_.reset();
}

bool TransferSet::cancelled() const { return cancel_ != nullptr && cancel_->cancelled(); }

// A cancelled token reports cancelled; otherwise the default failure, other, stands. complete
// stays false.
HttpResult TransferSet::aborted_result() const {
    HttpResult result;
    if (cancelled()) {
        result.failure = TransferFailure::cancelled;
    }
    return result;
}

// Lower priority runs first, and equal priorities run in the order added, because the id breaks
// the tie.
TransferSet::Id TransferSet::add(HttpTransfer transfer, int64_t priority) {
    const Id id = next_id_++;
    waiting_.emplace(std::make_pair(priority, id), std::move(transfer));
    return id;
}

// Removing a handle mid-exchange closes its connection.
void TransferSet::abort_all() {
    // emplace does not overwrite, so a result already in ended_ is kept.
    CURLM* multi = thread_multi();
    for (auto& [id, exchange] : running_) {
        curl_multi_remove_handle(multi, exchange->handle.get());
        // Releases the bytes this exchange held, so other sets sharing the limit get room.
        exchange->take_over();
        ended_.emplace(id, aborted_result());
    }
    running_.clear();
    for (const auto& [key, transfer] : waiting_) {
        ended_.emplace(key.second, aborted_result());
    }
    waiting_.clear();
}

void TransferSet::start_waiting() {
    CURLM* multi = thread_multi();
    // Once the limit is full, only the wanted transfer may start. take gives it the lowest key, so
    // it is the first in the queue.
    while (running_.size() < max_running_ && !waiting_.empty()) {
        auto first = waiting_.begin();
        const Id id = first->first.second;
        if (held_ != nullptr && !held_->has_room() && id != wanted_) {
            break;  // at the limit only the transfer asked for starts
        }
        auto exchange = std::make_unique<Exchange>(std::move(first->second));
        exchange->limit = held_;
        exchange->wanted = id == wanted_;
        waiting_.erase(first);
        if (!exchange->prepare() ||
            curl_multi_add_handle(multi, exchange->handle.get()) != CURLM_OK) {
            // A transfer that cannot be set up ends with a default result (failure other). done_
            // is never called for it, since only drive calls done_.
            ended_.emplace(id, HttpResult{});
            continue;
        }
        running_.emplace(id, std::move(exchange));
    }
}

// The status is read before the handle leaves the multi handle. complete needs CURLE_OK, no stall
// and no refused body.
void TransferSet::end(Exchange& exchange, int code, bool stalled) {
    CURL* easy = exchange.handle.get();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(thread_multi(), easy);
    HttpResult& result = exchange.result;
    result.status = static_cast<int>(status);
    const auto curl_code = static_cast<CURLcode>(code);
    result.complete = curl_code == CURLE_OK && !stalled && !exchange.too_large;
    // A certificate that fails verification fails the request with its
    // reason; it is never tried again without verification.
    if (curl_code == CURLE_PEER_FAILED_VERIFICATION || curl_code == CURLE_SSL_CACERT_BADFILE) {
        // libcurl's own message is used when it wrote one, otherwise the generic text for the
        // code.
        result.certificate_failure =
            exchange.error[0] != '\0' ? exchange.error.data() : curl_easy_strerror(curl_code);
    }
    exchange.take_over();
    result.timed_out = result.timed_out || stalled;
    // A stall comes first, then an oversized body, so the write error that on_body causes is
    // reported as too_large.
    result.failure = result.complete      ? TransferFailure::none
                     : stalled            ? TransferFailure::timed_out
                     : exchange.too_large ? TransferFailure::too_large
                                          : transfer_failure(curl_code);
    if (result.complete) {
        long redirects = 0;
        char* address = nullptr;
        // final_address is filled only when at least one redirect was followed.
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK &&
            redirects > 0 &&
            curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &address) == CURLE_OK &&
            address != nullptr) {
            result.final_address = address;
        }
    } else {
        // An incomplete transfer never returns a partial body.
        result.body.clear();
    }
}

void TransferSet::drive() {
    CURLM* multi = thread_multi();
    bool paused = false;
    // Only an exchange with a limit can pause, so held_ is not null wherever it is read in this
    // loop.
    for (auto& [id, exchange] : running_) {
        if (!exchange->paused) {
            continue;
        }
        exchange->last_activity = Clock::now();  // waiting for room is no stall
        if (exchange->wanted || held_->has_room()) {
            exchange->paused = false;
            curl_easy_pause(exchange->handle.get(), CURLPAUSE_CONT);
        }
        paused = paused || exchange->paused;
    }
    int still_running = 0;
    // A failure of the multi handle ends every transfer of the set.
    if (curl_multi_perform(multi, &still_running) != CURLM_OK) {
        abort_all();
        return;
    }
    std::vector<std::pair<Id, HttpResult>> finished;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        for (auto it = running_.begin(); it != running_.end(); ++it) {
            // Finished handles are matched to their exchange by a linear search of running_.
            if (it->second->handle.get() == message->easy_handle) {
                it->second->result.timed_out = message->data.result == CURLE_OPERATION_TIMEDOUT;
                end(*it->second, message->data.result, false);
                // The result is moved out before the exchange is destroyed by erase.
                finished.emplace_back(it->first, std::move(it->second->result));
                running_.erase(it);
                break;
            }
        }
    }
    // The stall time-out: no bytes for that long ends a transfer.
    const auto now = Clock::now();
    auto wait = std::chrono::milliseconds(1000);
    // With a 15 s stall and 14.2 s since the last activity, 800 ms remain, so the wait becomes 801
    // ms. The extra millisecond makes the poll wake after the limit, not just before it.
    for (auto it = running_.begin(); it != running_.end();) {
        const auto stall = it->second->transfer.stall_timeout;
        if (stall.count() <= 0) {
            ++it;
            continue;
        }
        const auto left = stall - (now - it->second->last_activity);
        if (left <= Clock::duration::zero()) {
            // A stalled transfer is ended with a success code and stalled set, so end reports
            // timed_out.
            end(*it->second, CURLE_OK, true);
            finished.emplace_back(it->first, std::move(it->second->result));
            it = running_.erase(it);
            continue;
        }
        wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                                  std::chrono::milliseconds(1));
        ++it;
    }
    // done_ sees the result as stored in ended_; take can still move it out later.
    for (auto& [id, result] : finished) {
        ended_.emplace(id, result);
        if (done_) {
            done_(id, ended_.at(id));
        }
    }
    if (paused) {
        // Room is made by other threads, which cannot wake this poll.
        wait = std::min(wait, std::chrono::milliseconds(5));
    }
    // Polling happens only when nothing finished and something still runs; otherwise take returns
    // to check ended_ at once. The wake registered in the constructor cuts the poll short on
    // cancel.
    if (finished.empty() && !running_.empty() && still_running > 0) {
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
}

// A waiting transfer is requeued below every other. With front priorities 5 and 7, it gets
// min(5,0)-1 = -1; with -3 at the front, it gets -4.
HttpResult TransferSet::take(Id id) {
    const auto waiting = std::find_if(waiting_.begin(), waiting_.end(),
                                      [id](const auto& entry) { return entry.first.second == id; });
    if (waiting != waiting_.end()) {
        // Wanted now: it goes before every other waiting transfer.
        HttpTransfer transfer = std::move(waiting->second);
        waiting_.erase(waiting);
        const int64_t first = waiting_.empty() ? 0 : waiting_.begin()->first.first;
        waiting_.emplace(std::make_pair(std::min<int64_t>(first, 0) - 1, id), std::move(transfer));
    }
    if (const auto running = running_.find(id); running != running_.end()) {
        // Once running, the transfer stops being charged to the limit, and drive resumes it if it
        // was paused.
        running->second->take_over();
    }
    // start_waiting and drive use this id to let its transfer pass the limit; it is reset to 0 on
    // every return.
    wanted_ = id;
    for (;;) {
        if (cancelled()) {
            // abort_all puts a result for every transfer into ended_, so the check below returns
            // at once.
            abort_all();
        }
        if (const auto it = ended_.find(id); it != ended_.end()) {
            HttpResult result = std::move(it->second);
            ended_.erase(it);
            wanted_ = 0;
            return result;
        }
        const bool known = running_.count(id) > 0 ||
                           std::any_of(waiting_.begin(), waiting_.end(), [id](const auto& entry) {
                               return entry.first.second == id;
                           });
        // An id never added, or already taken, gives an empty result whose failure is other.
        if (!known) {
            wanted_ = 0;
            return {};
        }
        start_waiting();
        drive();
    }
}

// Only running transfers are driven to their end; waiting ones stay queued, since start_waiting is
// never called here.
void TransferSet::settle() {
    while (!running_.empty()) {
        if (cancelled()) {
            abort_all();
            return;
        }
        drive();
    }
}

void limit_thread_connections(size_t connections) {
    CURLM* multi = thread_multi();
    // A limit of 0 becomes 1. It caps both the open connections and the kept-alive cache of the
    // calling thread's multi handle, shared by every set on that thread.
    const long limit = static_cast<long>(std::max<size_t>(1, connections));
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, limit);
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, limit);
}

}  // namespace quorvane
