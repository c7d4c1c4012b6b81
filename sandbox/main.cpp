// quorvane-sandbox: serves a simulated marketplace on 127.0.0.1 until it
// is interrupted.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "sandbox/sandbox.h"
#include "settings/run_directory.h"

namespace {

// Printed by --help; the flags listed here are matched by hand against the parsing loop in main.
constexpr const char* usage =
    "usage: quorvane-sandbox [options]\n"
    "Serves a simulated marketplace (shops, item pages, the open-platform gateway,\n"
    "the two item-data proxies and picture hosts) on 127.0.0.1 until interrupted.\n"
    "\n"
    "catalogue\n"
    "  --seed N                catalogue seed (default 7)\n"
    "  --shops N               number of shops, one port each (default 4)\n"
    "  --items-per-shop N      items in each shop (default 30)\n"
    "  --page-size N           items per listing page (default 12)\n"
    "  --credential KEY:SECRET accepted credential; repeat; replaces the defaults\n"
    "  --picture-kb N          every picture padded to N KB, made as it is sent\n"
    "  --tls                   serve every host over HTTPS with a certificate authority\n"
    "                          made at start; --run-dir writes its certificate too\n"
    "faults (deterministic from the seed)\n"
    "  --latency-ms N          delay before every answer\n"
    "  --jitter-ms N           up to N more milliseconds per answer\n"
    "  --reset-fraction F      share of answers broken off after the status line\n"
    "  --truncate-fraction F   share of bodies cut to half their declared length\n"
    "  --hang-path PREFIX      never answer paths starting with PREFIX; repeat\n"
    "  --slow-path PREFIX:MS   answer paths starting with PREFIX MS later; repeat\n"
    "  --fail-picture PATH[:N] the picture is missing N times (always without N); repeat\n"
    "  --fail-item ID[:N]      the item's answer is an error N times (always without N)\n"
    "  --throttle KEY:N        the key's first N gateway calls are refused\n"
    "  listing pages only (shop and category pages; one draw per request, the\n"
    "  fractions are shares of it that do not overlap, a retry draws anew):\n"
    "  --page-reset-fraction F share broken off after the status line\n"
    "  --page-cut-fraction F   share cut to half their declared length\n"
    "  --page-503-fraction F   share answered 503 with a small error page\n"
    "  --page-slow-fraction F  share answered --page-slow-ms later\n"
    "  --page-slow-ms N        how much later (default 0)\n"
    "  --verification-page N   listing page N is always a slider-verification page; repeat\n"
    "  --login-page N          listing page N always redirects to the login page; repeat\n"
    "                          (N is the pageNum; a first address without one is page 0)\n"
    "output\n"
    "  --dump FILE             write the catalogue as served, as JSON\n"
    "  --log FILE              write every request (method, target, headers, body) as JSON lines\n"
    "  --run-dir DIR           write DIR/options/options.ini ([ENDPOINTS]) and\n"
    "                          DIR/options/credentials.txt for a client; with --tls\n"
    "                          also DIR/options/sandbox-ca.pem, named by ca_file\n"
    "  --ready-file FILE       write the endpoints section to FILE once serving\n"
    "  --help                  this text\n";

// Exit status 2 marks a bad command line or a failed start. fail never returns, so callers need no
// error path after it.
[[noreturn]] void fail(const std::string& reason) {
    std::cerr << "quorvane-sandbox: " << reason << "\n";
    std::exit(2);
}

// Accepts a decimal whole number from 0 to 1,000,000: "12" passes, while "", "12x" and "-1" fail.
// The upper bound keeps the cast to int exact and keeps the --picture-kb shift small (1,000,000 <<
// 10 is about 1 GB).
int to_int(const std::string& flag, const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // *end being non-zero means text followed the number. strtol skips leading whitespace, so " 5"
    // is accepted.
    if (text.empty() || *end != '\0' || value < 0 || value > 1000000) {
        fail(flag + " needs a whole number, not '" + text + "'");
    }
    return static_cast<int>(value);
}

// Same pattern for fractions: "0.25" and "1" pass, while "1.5" and "-0.1" fail.
double to_fraction(const std::string& flag, const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || value < 0 || value > 1) {
        fail(flag + " needs a fraction from 0 to 1, not '" + text + "'");
    }
    return value;
}

// Creates missing parent folders first and truncates any existing file. The returned bool reflects
// only the stream's state after writing, so a folder that could not be made shows up as a failed
// open.
bool write_file(const std::filesystem::path& file, const std::string& text) {
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    using quorvane::sandbox::Sandbox;
    quorvane::sandbox::SandboxConfig config;
    std::string dump_file;
    std::string run_dir;
    std::string ready_file;
    // Set once the first --credential has cleared the defaults. Later ones then append, so
    // "--credential a:1 --credential b:2" leaves exactly a and b.
    bool own_credentials = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Checked before any value is read, so --help works in any position and exits with 0
        // before a server starts.
        if (flag == "--help" || flag == "-h") {
            std::cout << usage;
            return 0;
        }
        // --tls is the only flag without a value, so it must be handled before the value check
        // below.
        if (flag == "--tls") {
            config.tls = true;
            continue;
        }
        // Every other flag consumes the next argument. A last argument that is unknown or lacks
        // its value fails here; an unknown flag earlier swallows its neighbour and is caught by
        // the final else.
        if (i + 1 >= argc) {
            fail("unknown flag or missing value: " + flag);
        }
        const std::string value = argv[++i];
        if (flag == "--seed") {
            config.seed = static_cast<uint32_t>(to_int(flag, value));
        } else if (flag == "--shops") {
            config.size.shops = to_int(flag, value);
        } else if (flag == "--items-per-shop") {
            config.size.items_per_shop = to_int(flag, value);
        } else if (flag == "--page-size") {
            // A page size of 0 is raised to 1, so each listing page holds at least one item.
            config.size.page_size = std::max(1, to_int(flag, value));
        } else if (flag == "--credential") {
            const size_t colon = value.find(':');
            // Splits at the first colon, so the secret may contain colons: "k:s:t" gives key "k"
            // and secret "s:t". An empty key or secret fails.
            if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) {
                fail("--credential needs KEY:SECRET");
            }
            if (!own_credentials) {
                config.credentials.clear();
                own_credentials = true;
            }
            config.credentials.push_back({value.substr(0, colon), value.substr(colon + 1)});
        } else if (flag == "--latency-ms") {
            config.faults.latency_ms = to_int(flag, value);
        } else if (flag == "--jitter-ms") {
            config.faults.jitter_ms = to_int(flag, value);
        } else if (flag == "--reset-fraction") {
            config.faults.reset_fraction = to_fraction(flag, value);
        } else if (flag == "--truncate-fraction") {
            config.faults.truncate_fraction = to_fraction(flag, value);
        } else if (flag == "--page-reset-fraction") {
            config.faults.pages.reset = to_fraction(flag, value);
        } else if (flag == "--page-cut-fraction") {
            config.faults.pages.cut_short = to_fraction(flag, value);
        } else if (flag == "--page-503-fraction") {
            config.faults.pages.unavailable = to_fraction(flag, value);
        } else if (flag == "--page-slow-fraction") {
            config.faults.pages.slow = to_fraction(flag, value);
        } else if (flag == "--page-slow-ms") {
            config.faults.pages.slow_ms = to_int(flag, value);
        } else if (flag == "--verification-page") {
            config.faults.pages.verification_pages.insert(to_int(flag, value));
        } else if (flag == "--login-page") {
            config.faults.pages.login_pages.insert(to_int(flag, value));
        } else if (flag == "--hang-path") {
            config.faults.hang_paths.push_back(value);
        } else if (flag == "--picture-kb") {
            // Shifting left by 10 multiplies by 1024, so --picture-kb 64 gives 65,536 bytes.
            config.picture_bytes = static_cast<size_t>(to_int(flag, value)) << 10;
        } else if (flag == "--slow-path") {
            // Splits at the last colon, so the prefix may contain colons: "/api:x:250" gives
            // prefix "/api:x" and 250 ms. A repeated prefix replaces its earlier delay.
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0) {
                fail("--slow-path needs PREFIX:MS");
            }
            config.faults.slow_paths[value.substr(0, colon)] =
                to_int(flag, value.substr(colon + 1));
        } else if (flag == "--fail-picture") {
            const size_t colon = value.rfind(':');
            // Without a colon, substr(0, npos) keeps the whole path and the count is -1, the
            // "always" case of the usage text. "/p/a.jpg:3" fails three times.
            config.faults.failing_pictures[value.substr(0, colon)] =
                colon == std::string::npos ? -1 : to_int(flag, value.substr(colon + 1));
        } else if (flag == "--fail-item") {
            const size_t colon = value.find(':');
            // Item ids split at the first colon; with no colon the whole value is the id and -1 is
            // stored.
            config.faults.failing_items[value.substr(0, colon)] =
                colon == std::string::npos ? -1 : to_int(flag, value.substr(colon + 1));
        } else if (flag == "--throttle") {
            const size_t colon = value.find(':');
            if (colon == std::string::npos) {
                fail("--throttle needs KEY:N");
            }
            config.faults.throttled_keys[value.substr(0, colon)] =
                to_int(flag, value.substr(colon + 1));
        } else if (flag == "--dump") {
            dump_file = value;
        } else if (flag == "--log") {
            config.log_file = value;
        } else if (flag == "--run-dir") {
            run_dir = value;
        } else if (flag == "--ready-file") {
            ready_file = value;
        } else {
            fail("unknown flag: " + flag);
        }
    }

    // Block the stop signals before any server thread starts, then wait.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Threads started later inherit this mask, so SIGINT and SIGTERM stay pending for sigwait
    // below rather than ending the process or landing on a server thread.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    Sandbox sandbox(config);
    if (!sandbox.start()) {
        fail("cannot listen on 127.0.0.1 (or open the log file)");
    }
    // The dump is taken after start, from the catalogue as the running sandbox serves it.
    if (!dump_file.empty() && !write_file(dump_file, sandbox.dump_json())) {
        fail("cannot write " + dump_file);
    }
    std::string ca_file;
    if (!run_dir.empty()) {
        // Made absolute so that ca_file, built from it, names the certificate correctly from any
        // working directory.
        const std::filesystem::path folder = std::filesystem::absolute(run_dir);
        if (config.tls) {
            // ca_file stays empty without --tls or --run-dir. The same value goes to every
            // endpoints_section call, so the printed, written and ready-file sections agree.
            ca_file = (quorvane::options_folder(folder) / "sandbox-ca.pem").string();
            if (!write_file(ca_file, sandbox.authority_pem())) {
                fail("cannot write into " + run_dir);
            }
        }
        if (!write_file(quorvane::settings_file(folder), sandbox.endpoints_section(ca_file)) ||
            !write_file(quorvane::credentials_file(folder), sandbox.credentials_text())) {
            fail("cannot write into " + run_dir);
        }
        // Restricts the credentials file to owner read and write; this overload throws
        // std::filesystem::filesystem_error on failure.
        std::filesystem::permissions(
            quorvane::credentials_file(folder),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    std::cout << "quorvane-sandbox listening on " << sandbox.main_host()
              << " (gateway, proxies, item pages, pictures)\n";
    // Shops are printed numbered from 1, while shop_host takes the index from 0.
    for (size_t s = 0; s < sandbox.catalogue().shops.size(); ++s) {
        std::cout << "shop " << s + 1 << ": " << sandbox.scheme() << sandbox.shop_host(s) << "/\n";
    }
    std::cout << "\n" << sandbox.endpoints_section(ca_file) << std::flush;
    // Written last, once serving has begun and every other file exists, so a process waiting for
    // this file can treat its appearance as readiness.
    if (!ready_file.empty() && !write_file(ready_file, sandbox.endpoints_section(ca_file))) {
        fail("cannot write " + ready_file);
    }
    int signal_number = 0;
    // Blocks until either stop signal arrives; which one does not matter, and the sandbox is
    // stopped before exiting with 0.
    sigwait(&stop_signals, &signal_number);
    sandbox.stop();
    return 0;
}
