#pragma once

#include <QTest>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/desktop_fixture.h"
#include "app/pages/collect_page.h"
#include "sandbox/sandbox.h"
#include "text/file_bytes.h"
#include "ui/dialog_seam.h"

// A desktop whose run directory points at an in-process sandbox: its
// endpoints in options.ini and its credentials as the pool.
namespace quorvane::testing {

struct SandboxDesktop {
    explicit SandboxDesktop(sandbox::SandboxConfig config = small_config()) {
        server = std::make_unique<sandbox::Sandbox>(config);
        started = server->start();
        const std::filesystem::path options = options_folder(fixture.run_dir());
        std::filesystem::create_directories(options);
        // Over TLS the run directory names the sandbox's own authority.
        std::string ca_file;
        if (config.tls) {
            ca_file = (options / "sandbox-ca.pem").string();
            written = replace_file_bytes(ca_file, server->authority_pem()).written();
        }
        written =
            (ca_file.empty() || written) &&
            replace_file_bytes(settings_file(fixture.run_dir()), server->endpoints_section(ca_file))
                .written();
        fixture.credentials = server->config().credentials;
        shown = fixture.desktop->start() == Startup::Outcome::shown;
    }

    // The window and its threads end before the sandbox they talk to.
    ~SandboxDesktop() { fixture.desktop.reset(); }
    SandboxDesktop(const SandboxDesktop&) = delete;
    SandboxDesktop& operator=(const SandboxDesktop&) = delete;

    static sandbox::SandboxConfig small_config() {
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{2, 9, 4};
        return config;
    }

    bool ready() const { return started && written && shown; }
    CollectPage& page() { return *fixture.window().collect_page(); }
    std::string shop_address(size_t shop) const {
        return (server->config().tls ? "https://" : "http://") + server->shop_host(shop) + "/";
    }
    // The catalogue's items of one shop.
    int shop_items(size_t shop) const {
        int count = 0;
        for (const sandbox::Item& item : server->catalogue().items) {
            count += item.shop == shop ? 1 : 0;
        }
        return count;
    }

    DesktopFixture fixture;
    std::unique_ptr<sandbox::Sandbox> server;
    bool started = false;
    bool written = false;
    bool shown = false;
};

// The ids the window's list holds, each as often as it is listed.
inline std::multiset<std::string> listed_ids(SandboxDesktop& desktop) {
    std::multiset<std::string> ids;
    for (const ItemRowCells& row : desktop.fixture.state().item_list.rows()) {
        ids.insert(row[column_item_id]);
    }
    return ids;
}

// Moves the boxes shown since the last call into `shown`; whether any
// was. For QTRY_VERIFY, which evaluates its condition once more at the end.
inline bool gather_shown(std::deque<ui::ShownBox>& shown) {
    for (ui::ShownBox& box : ui::DialogSeam::take_shown()) {
        shown.push_back(std::move(box));
    }
    return !shown.empty();
}

}  // namespace quorvane::testing
