// How long the desktop window's event loop is kept from running while a
// 100-page shop is crawled into the list and while a 1,000-item run goes
// on, both against the in-process sandbox. A 5 ms timer probe notes every
// gap between its ticks; a gap beyond the interval is a stall the user
// would feel. Prints the worst gap and the 99th percentile per phase.
// Beside each wall-clock gap it notes the window thread's own processor
// time within it: on a loaded machine (five workers, five sandbox threads
// and the crawler share the cores) a wall gap also holds the time the
// thread waited for a core, while the processor time is the work the
// window did between two ticks.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
// `--processors=one` measures the program as it ships: start-up confines
// the window's thread and every thread started after it (workers, crawler
// threads, transfers) to the first processor. `--processors=all` sets
// one_processor=假 in options.ini, which leaves that step out. Without
// the choice the benchmark runs itself once with each, one after the
// other. The sandbox serves from threads started before the confinement,
// so it stands for a server elsewhere.
#include <sched.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/address_box.h"
#include "app/completion_window.h"
#include "app/desktop.h"
#include "app/pages/collect_page.h"
#include "sandbox/sandbox.h"
#include "settings/run_directory.h"
#include "text/file_bytes.h"
#include "text/gbk_conversion.h"
#include "ui/item_list_model.h"

namespace {

constexpr int probe_ms = 5;
constexpr int pages = 100;
constexpr int page_size = 20;
constexpr int run_items = 1000;

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Figures {
    double worst = 0;
    double p99 = 0;
};

Figures figures(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return {};
    }
    return {values.back(), values[size_t(double(values.size() - 1) * 0.99)]};
}

class Probe {
public:
    Probe() {
        timer_.setInterval(probe_ms);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double cpu = thread_cpu_ms();
            gaps_.push_back(double(clock_.nsecsElapsed()) / 1e6);
            ended_at_.push_back(double(phase_.elapsed()) / 1000);
            busy_.push_back(cpu - cpu_at_);
            clock_.restart();
            cpu_at_ = cpu;
        });
    }
    void start() {
        gaps_.clear();
        busy_.clear();
        ended_at_.clear();
        clock_.start();
        phase_.start();
        cpu_at_ = thread_cpu_ms();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    void print(const char* phase, double seconds) {
        const Figures wall = figures(gaps_);
        const Figures cpu = figures(busy_);
        const size_t worst_at =
            size_t(std::max_element(gaps_.begin(), gaps_.end()) - gaps_.begin());
        std::printf(
            "%-20s %6.2f s  ticks %5zu  wall gap: worst %7.2f ms (ending at %.2f s), p99 %6.2f ms"
            "  window-thread work per gap: worst %6.2f ms, p99 %5.2f ms  (probe %d ms)\n",
            phase, seconds, gaps_.size(), wall.worst, gaps_.empty() ? 0.0 : ended_at_[worst_at],
            wall.p99, cpu.worst, cpu.p99, probe_ms);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    QElapsedTimer phase_;
    double cpu_at_ = 0;
    std::vector<double> ended_at_;
    std::vector<double> gaps_;
    std::vector<double> busy_;
};

// The load average as /proc/loadavg gives it: the machine is shared.
std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

int processors_of_this_thread() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
}

// Runs the event loop until `done` is true.
void run_until(const bool& done) {
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string_view choice = argc > 1 ? argv[1] : "";
    if (choice.empty()) {
        int failed = 0;
        for (const char* processors : {"--processors=one", "--processors=all"}) {
            failed |= QProcess::execute(QString::fromLocal8Bit(argv[0]),
                                        {QString::fromLatin1(processors)});
        }
        return failed;
    }
    if (argc > 2 || (choice != "--processors=one" && choice != "--processors=all")) {
        std::fprintf(stderr, "usage: desktop_stall_bench [--processors=one|all]\n");
        return 2;
    }
    const bool confined = choice == "--processors=one";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    quorvane::sandbox::SandboxConfig config;
    config.size = quorvane::sandbox::CatalogueSize{1, pages * page_size, page_size, 20000};
    quorvane::sandbox::Sandbox server(config);
    if (!server.start()) {
        std::fprintf(stderr, "desktop_stall_bench: the sandbox cannot bind its ports\n");
        return 1;
    }
    QTemporaryDir folder;
    const std::filesystem::path run_dir = folder.path().toStdString();
    std::filesystem::create_directories(quorvane::options_folder(run_dir));
    std::string options = server.endpoints_section();
    if (!confined) {
        options += "[COLLECT]\r\none_processor=" + quorvane::gbk("假") + "\r\n";
    }
    quorvane::replace_file_bytes(quorvane::settings_file(run_dir), options);
    quorvane::replace_file_bytes(quorvane::credentials_file(run_dir), server.credentials_text());

    quorvane::load_desktop_resources();
    quorvane::StartupHooks startup = quorvane::system_startup_hooks(run_dir);
    startup.pause = [](std::chrono::milliseconds) {};
    quorvane::MainWindowHooks window_hooks = quorvane::system_window_hooks();
    window_hooks.exit = [](int) {};
    window_hooks.open_url = [](const QUrl&) { return true; };
    auto desktop = std::make_unique<quorvane::Desktop>(run_dir, window_hooks, startup);
    if (desktop->start() != quorvane::Startup::Outcome::shown) {
        return 1;
    }
    std::printf("processors: %s; the window's thread may use %d; load average at start %s\n",
                confined ? "one, as start-up confines the program" : "all, confinement left out",
                processors_of_this_thread(), load_average().c_str());
    quorvane::MainWindow& window = desktop->window();
    quorvane::CollectPage& page = *window.collect_page();
    Probe probe;

    // A 100-page shop crawled into the list.
    window.select_nav_item(4);
    page.findChild<quorvane::AddressBox*>(QStringLiteral("address_box"))
        ->setText(QString::fromStdString("http://" + server.shop_host(0) + "/"));
    bool added = false;
    QObject::connect(&page, &quorvane::CollectPage::adding_finished, [&] { added = true; });
    QElapsedTimer phase;
    phase.start();
    probe.start();
    page.findChild<QPushButton*>(QStringLiteral("add_button"))->click();
    run_until(added);
    probe.stop();
    probe.print("crawl of 100 pages", double(phase.elapsed()) / 1000);
    std::printf(
        "  rows listed: %d\n",
        page.findChild<quorvane::ui::ItemListModel*>(QStringLiteral("list_model"))->rowCount());

    // A run of 1,000 items.
    std::vector<quorvane::ItemRowCells> rows = desktop->state().item_list.rows();
    rows.resize(std::min(rows.size(), size_t(run_items)));
    desktop->state().item_list.replace_rows(rows);
    page.findChild<quorvane::ui::ItemListModel*>(QStringLiteral("list_model"))->flush();
    bool completed = false;
    quorvane::CompletionWindow* completion = nullptr;
    QObject::connect(&page, &quorvane::CollectPage::completion_opened,
                     [&](quorvane::CompletionWindow* opened) {
                         completed = true;
                         completion = opened;
                     });
    phase.restart();
    probe.start();
    page.findChild<QPushButton*>(QStringLiteral("start_button"))->click();
    run_until(completed);
    probe.stop();
    probe.print("run of 1,000 items", double(phase.elapsed()) / 1000);
    std::printf(
        "  items in the run: %zu, rows left: %d\n", rows.size(),
        page.findChild<quorvane::ui::ItemListModel*>(QStringLiteral("list_model"))->rowCount());
    std::printf("  load average at the end %s\n", load_average().c_str());
    if (completion) {
        completion->close();
    }
    desktop.reset();
    return 0;
}
