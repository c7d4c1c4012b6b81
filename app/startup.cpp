#include "app/startup.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include "app/header_strip.h"
#include "app/main_window.h"
#include "app/nav_items.h"
#include "app/pages/collect_page.h"
#include "app/pages/configure_page.h"
#include "app/pages/help_page.h"
#include "app/path_refusal.h"
#include "app/splash_window.h"
#include "app/tray.h"
#include "collect/run/unfinished_run.h"
#include "itemlist/list_hold.h"
#include "platform/processor.h"
#include "settings/package_name.h"
#include "settings/run_directory.h"
#include "text/file_error.h"
#include "ui/dialog_seam.h"
#include "ui/gbk_qstring.h"
#include "ui/item_list_model.h"

namespace quorvane {
namespace {

constexpr int start_height = 625;
constexpr std::chrono::milliseconds splash_linger{300};
// At most one write of the kept list a second, however fast rows arrive.
constexpr std::chrono::milliseconds list_keeping_pause{1000};
// The window's close waits this long at most for the kept list's lock.
constexpr std::chrono::milliseconds list_keeping_patience{1000};

}  // namespace

StartupHooks system_startup_hooks(const std::filesystem::path& run_dir) {
    StartupHooks hooks;
    hooks.configuration = [run_dir] { return load_run_configuration(run_dir); };
    hooks.clock = &system_clock();
    hooks.pause = [](std::chrono::milliseconds duration) {
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    };
    hooks.tray_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    hooks.confine_to_processor_0 = confine_to_first_processor;
    hooks.list_pause = [] { return timed_pause(list_keeping_pause); };
    hooks.list_patience.give_up_after = list_keeping_patience;
    return hooks;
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
    splash.set_status(tr("正在连接服务器--"));
    QCoreApplication::processEvents();

    // The window stays hidden until everything is in place.
    window_.hide();
    splash.set_progress(50);

    splash.set_status(tr("正在加载预定信息--"));
    splash.set_progress(65);

    // The run directory's path goes into the packages' names and the run's
    // records as GBK text: one GBK cannot hold is not written to at all.
    if (const std::optional<QString> refused = refused_path_text(state_.run_dir)) {
        ui::DialogSeam::message(&splash, QMessageBox::Warning, tr("提示"), *refused,
                                QMessageBox::Ok,
                                tr("请用 --run-dir 另选一个运行目录，程序现在退出。"));
        return Outcome::run_dir_refused;
    }
    RunConfigurationLoad loaded = hooks_.configuration();

    // Without a credential pair nothing can be collected: the window is
    // never shown.
    if (const ConfigurationError* error = std::get_if<ConfigurationError>(&loaded)) {
        const QString failed = ui::from_gbk(configuration_error_text());
        splash.set_status(failed);
        ui::DialogSeam::message(&splash, QMessageBox::Information, tr("提示"), failed,
                                QMessageBox::Ok,
                                ui::from_gbk(credentials_help_text(*error, state_.run_dir)));
        return Outcome::no_credentials;
    }
    state_.configuration = std::move(std::get<RunConfiguration>(loaded));
    const RunConfiguration& configuration = state_.configuration;
    for (const ConfigurationWarning& warning : configuration.warnings) {
        qWarning("quorvane: %s", gbk_to_utf8(configuration_warning_text(warning)).c_str());
    }

    // The header picture and the start page's banner.
    window_.header_strip()->set_picture(default_header_picture());
    window_.start_page()->add_banner();

    // A fresh default package name in the run directory.
    OutputPath run_dir_stem;
    run_dir_stem.folder = ui::to_gbk(QString::fromStdString(state_.run_dir.string()));
    window_.collect_page()->set_output_path(
        next_package_path(run_dir_stem, PackageNaming::fresh_default, hooks_.clock->now()),
        PackageNaming::fresh_default);

    // The window's start height, never below what its contents need.
    window_.resize(window_.width(), std::max(start_height, window_.minimumSizeHint().height()));

    // The navigation bar, then the saved settings into the page and the run.
    splash.set_progress(85);
    window_.build_nav_bar();
    window_.configure_page()->show_settings();
    configuration.apply_to(state_.live_options);

    // The list as the window last held it.
    const std::optional<ListNotKept> list_not_kept = restore_item_list();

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
    if (configuration.one_processor) {
        hooks_.confine_to_processor_0();
    }

    // Exactly three pairs mean there is news on the start page.
    if (state_.configuration.credentials.size() == 3) {
        ui::DialogSeam::message(&window_, QMessageBox::Information, tr("提示"),
                                tr("工具开始页右侧有新信息！请注意查看！"));
    }
    if (list_not_kept) {
        ui::DialogSeam::message(&window_, QMessageBox::Warning, tr("提示"), list_not_kept->text,
                                QMessageBox::Ok, list_not_kept->detail);
    }
    // Another program's run in the run directory, or a run that did not end.
    window_.collect_page()->look_for_unfinished_run();
    return Outcome::shown;
}

std::optional<Startup::ListNotKept> Startup::restore_item_list() {
    const std::filesystem::path file = item_list_file(state_.run_dir);
    const QString shown_file = QFile::decodeName(file.c_str());
    // Held before it is read: a command that changes the file from now on
    // is refused, so what is read stays this window's to rewrite.
    ListHold::Claim hold = ListHold::keep(file);
    if (hold.state == ListHold::Claim::State::held) {
        return ListNotKept{hold.holder > 0 ? tr("宝贝列表文件正被另一个程序（进程 %1）使用，"
                                                "本次的宝贝列表不会自动保存。")
                                                 .arg(hold.holder)
                                           : tr("宝贝列表文件正被另一个程序使用，"
                                                "本次的宝贝列表不会自动保存。"),
                           shown_file};
    }
    if (hold.state == ListHold::Claim::State::not_made) {
        return ListNotKept{tr("无法占用宝贝列表文件，本次的宝贝列表不会自动保存。"),
                           ui::from_gbk(file_error_text(hold.error))};
    }
    KeptList kept = load_kept_list(file);
    if (kept.state == KeptList::State::unreadable) {
        return ListNotKept{tr("无法读取上次保存的宝贝列表，文件保持原样；"
                              "本次的宝贝列表不会自动保存。"),
                           ui::from_gbk(file_error_text(kept.error))};
    }
    if (!kept.content.rows.empty()) {
        state_.item_list.replace_rows(kept.content.rows);
        window_.collect_page()->show_list_now();
    }
    state_.list_hold = std::move(hold.hold);
    state_.list_keeper = std::make_unique<ListKeeper>(
        state_.item_list, file, hooks_.list_pause(),
        [&log = state_.run_log](const KeeperNews& news) {
            log.add(keeper_news_text(news));
            if (news.kind == KeeperNews::Kind::lost) {
                // The record closes with the window: the loss is said where it stays.
                qWarning("quorvane: %s", gbk_to_utf8(keeper_news_text(news)).c_str());
            }
        },
        hooks_.list_patience, std::move(kept.content.unreadable_lines));
    return std::nullopt;
}

}  // namespace quorvane
