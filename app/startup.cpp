#include "app/startup.h"

#include <sched.h>

#include <QApplication>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include "app/header_strip.h"
#include "app/main_window.h"
#include "app/nav_items.h"
#include "settings/one_processor.h"
#include "settings/package_name.h"
#include "app/pages/collect_page.h"
#include "app/pages/configure_page.h"
#include "app/pages/help_page.h"
#include "app/splash_window.h"
#include "app/tray.h"
#include "marketplace/credential_source.h"
#include "ui/dialog_seam.h"
#include "ui/gbk_qstring.h"

namespace quorvane {
namespace {

constexpr int start_height = 625;
constexpr std::chrono::milliseconds splash_linger{300};

// Processor 0 as asked; where the process may not run there (a cpuset
// without it), the first processor it may run on.
void confine_to_first_processor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
    }
}

}  // namespace

StartupHooks system_startup_hooks(const std::filesystem::path& run_dir) {
    StartupHooks hooks;
    hooks.credentials = [file = credentials_file(run_dir)] {
        CredentialLoad load = load_credentials(file);
        if (load.readable_by_others) {
            qWarning("quorvane: %s can be read by other users", file.string().c_str());
        }
        return load.pool;
    };
    hooks.clock = &system_clock();
    hooks.pause = [](std::chrono::milliseconds duration) {
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    };
    hooks.tray_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    hooks.confine_to_processor_0 = confine_to_first_processor;
    return hooks;
}

QString credentials_help(const std::filesystem::path& run_dir) {
    return QStringLiteral("凭据文件：%1\n"
                          "每行一对凭据：app_key 与 app_secret，以空格或制表符分隔；"
                          "以 # 开头的行为注释。请只让自己可以读取这个文件。")
        .arg(QString::fromStdString(credentials_file(run_dir).string()));
}

Startup::Startup(SharedState& state, MainWindow& window, Tray& tray, StartupHooks hooks)
    : state_(state), window_(window), tray_(tray), hooks_(std::move(hooks)) {}

Startup::Outcome Startup::run() {
    // The skin, with its start adjustment; the bar is drawn unskinned.
    ui::apply_skin(ui::start_skin);

    // The splash, modeless.
    SplashWindow splash;
    connect(&splash, &SplashWindow::changed, this, &Startup::splash_changed);
    splash.show();

    // The help page, then the start page.
    window_.help_page()->load_help();
    window_.start_page()->load_start_panel();

    // Paint the splash once before the work that blocks the window.
    splash.set_status(QStringLiteral("正在连接服务器--"));
    QCoreApplication::processEvents();

    // The window stays hidden until everything is in place.
    window_.hide();
    splash.set_progress(50);

    splash.set_status(QStringLiteral("正在加载预定信息--"));
    splash.set_progress(65);
    for (ApiCredential& pair : hooks_.credentials()) {
        state_.credential_pool.push_back(std::move(pair));
    }

    // Without a credential pair nothing can be collected: the window is
    // never shown.
    if (state_.credential_pool.empty()) {
        const QString failed = QStringLiteral("预定信息 加载失败，请重新启动--");
        splash.set_status(failed);
        ui::DialogSeam::message(&splash, QMessageBox::Information, QStringLiteral("提示"), failed,
                                QMessageBox::Ok, credentials_help(state_.run_dir));
        return Outcome::no_credentials;
    }

    // The header picture and the start page's banner.
    window_.header_strip()->set_picture(default_header_picture());
    window_.start_page()->add_banner();

    // A fresh default package name in the run directory.
    window_.collect_page()->set_output_path(
        next_free_package_path(
            default_output_path(ui::to_gbk(QString::fromStdString(state_.run_dir.string())),
                                hooks_.clock->now())),
        CollectPage::OutputName::fresh_default);

    // The window's start height, never below what its contents need.
    window_.resize(window_.width(), std::max(start_height, window_.minimumSizeHint().height()));

    // The navigation bar, then the saved settings into the page and the run.
    splash.set_progress(85);
    window_.build_nav_bar();
    load_settings(settings_file(state_.run_dir), state_.settings_page, state_.applied);
    window_.configure_page()->show_settings();
    state_.live_options.set_page(state_.settings_page);
    state_.live_options.set_applied(state_.applied);
    state_.endpoints = load_endpoints(settings_file(state_.run_dir));
    // A ca_file that cannot be read leaves the system's store alone in use;
    // the items it would have served then fail with the certificate's reason.
    trust_endpoints_authority(state_.endpoints);
    state_.picture_connections = load_picture_connections(settings_file(state_.run_dir));

    // The tray icon, when the desktop has a tray.
    tray_.install(window_.windowTitle(), hooks_.tray_available());

    // The pages are drawn without a frame of their own.
    window_.pages()->setDocumentMode(true);

    // The splash lingers a moment, then gives way to the window.
    splash.set_progress(100);
    hooks_.pause(splash_linger);
    splash.close();
    window_.show();

    // The memory trim, and the run on one processor unless options.ini
    // says one_processor=假.
    window_.start_memory_trim();
    if (load_one_processor(settings_file(state_.run_dir))) {
        hooks_.confine_to_processor_0();
    }

    // Exactly three pairs mean there is news on the start page.
    if (state_.credential_pool.size() == 3) {
        ui::DialogSeam::message(&window_, QMessageBox::Information, QStringLiteral("提示"),
                                QStringLiteral("工具开始页右侧有新信息！请注意查看！"));
    }
    return Outcome::shown;
}

}  // namespace quorvane
