// quorvane-screenshots: pictures of the splash, the main window after each
// navigation item, the collect page with a crawled list and in the middle
// of a run against the in-process sandbox, the stop question, the
// completion window with failures, the failed-items window, the question
// before a run into several packages, the list with titles that hold
// character entities and the exit confirmation, taken from the display the
// program runs on (a real X11 server such as Xvfb), for the README and for
// the check that every window is drawn at its size.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/address_box.h"
#include "app/completion_window.h"
#include "app/desktop.h"
#include "app/nav_items.h"
#include "app/pages/collect_page.h"
#include "app/splash_window.h"
#include "app/translations.h"
#include "sandbox/sandbox.h"
#include "settings/run_directory.h"
#include "text/file_bytes.h"
#include "ui/dialog_seam.h"
#include "ui/gbk_qstring.h"
#include "ui/item_list_model.h"

namespace {

// As the check reads a picture: blank when one colour fills 99 % of it.
bool one_colour(const QImage& image) {
    if (image.isNull()) {
        return true;
    }
    QHash<QRgb, qint64> colours;
    qint64 most = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            most = std::max(most, ++colours[image.pixel(x, y)]);
        }
    }
    return most * 100 >= qint64(image.width()) * image.height() * 99;
}

// Waits until the window server has drawn the window, then grabs it.
bool grab(QWidget& widget, const QString& file) {
    for (int i = 0; i < 200 && !(widget.windowHandle() && widget.windowHandle()->isExposed());
         ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The first frames can reach the server after exposure on a busy
    // machine: grab again until the picture is more than one colour.
    QPixmap picture;
    QElapsedTimer waited;
    waited.start();
    while (true) {
        widget.repaint();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        picture = widget.screen()->grabWindow(widget.winId());
        if (!one_colour(picture.toImage()) || waited.elapsed() > 10000) {
            break;
        }
    }
    const bool saved = picture.save(file);
    std::printf("%s %dx%d%s\n", qPrintable(file), picture.width(), picture.height(),
                saved ? "" : " (not saved)");
    return saved;
}

// Lets the window work until `done` holds or the time has passed.
bool wait_for(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The sandbox's first shop with its last three items held in flight, so a
// run stays in the middle until it is stopped.
quorvane::sandbox::SandboxConfig held_run() {
    quorvane::sandbox::SandboxConfig config;
    config.size = quorvane::sandbox::CatalogueSize{1, 12, 4};
    const auto catalogue = quorvane::sandbox::make_catalogue(config.size, config.seed);
    for (size_t i = catalogue.items.size() - 3; i < catalogue.items.size(); ++i) {
        config.faults.hang_paths.push_back("/bao/uploaded/taobao/i1/" + catalogue.items[i].num_iid);
    }
    return config;
}

// A list row as the list keeps it (GBK): the title, a price, the item's
// address on the sandbox and its id.
quorvane::ItemRowCells list_row(const QString& title, int number, const std::string& item_base) {
    const std::string id = std::to_string(5200000000LL + number);
    const std::string price = QStringLiteral("%1.%2")
                                  .arg(19 + number * 37 % 480)
                                  .arg(number * 7 % 10 * 10, 2, 10, QLatin1Char('0'))
                                  .toStdString();
    return {quorvane::ui::to_gbk(title), price, item_base + "/item.htm?id=" + id, id};
}

// 2,500 items with distinct ids: more than two packages hold.
std::vector<quorvane::ItemRowCells> long_list(const std::string& item_base) {
    const QStringList kinds{QStringLiteral("纯棉短袖T恤"), QStringLiteral("碎花连衣裙"),
                            QStringLiteral("休闲牛仔裤"), QStringLiteral("针织开衫")};
    std::vector<quorvane::ItemRowCells> rows;
    for (int number = 1; number <= 2500; ++number) {
        rows.push_back(list_row(
            QStringLiteral("2024夏季新款%1 %2号").arg(kinds[number % kinds.size()]).arg(number),
            number, item_base));
    }
    return rows;
}

// Titles as listings give them, with their character entities.
std::vector<quorvane::ItemRowCells> entity_titles(const std::string& item_base) {
    const QStringList titles{QStringLiteral("Tom &amp; Jerry 卡通T恤"),
                             QStringLiteral("&lt;新款&gt; 连衣裙 &quot;夏季&quot;"),
                             QStringLiteral("&#20013;&#24335; 旗袍 改良款"),
                             QStringLiteral("&#39;复古&#39; 帆布包 &amp; 钥匙扣"),
                             QStringLiteral("儿童雨靴 &#x9632;&#x6ED1; 卡通")};
    std::vector<quorvane::ItemRowCells> rows;
    for (int i = 0; i < titles.size(); ++i) {
        rows.push_back(list_row(titles[i], i + 1, item_base));
    }
    return rows;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    QTemporaryDir run_dir;
    quorvane::load_desktop_resources();
    // The pictures are in the language the program would choose here.
    const quorvane::Translations translations(
        quorvane::english_first(QLocale::system().uiLanguages()));
    quorvane::sandbox::Sandbox server(held_run());
    if (!server.start()) {
        return 1;
    }
    const std::filesystem::path run_folder = run_dir.path().toStdString();
    std::filesystem::create_directories(quorvane::options_folder(run_folder));
    quorvane::replace_file_bytes(quorvane::settings_file(run_folder), server.endpoints_section());
    quorvane::replace_file_bytes(quorvane::credentials_file(run_folder), server.credentials_text());

    quorvane::StartupHooks startup = quorvane::system_startup_hooks(run_folder);
    startup.confine_to_processor_0 = [] {};
    quorvane::MainWindowHooks window_hooks = quorvane::system_window_hooks();
    window_hooks.exit = [](int) {};
    window_hooks.open_url = [](const QUrl&) { return true; };
    auto owned =
        std::make_unique<quorvane::Desktop>(run_dir.path().toStdString(), window_hooks, startup);
    quorvane::Desktop& desktop = *owned;

    bool ok = true;
    bool splash_taken = false;
    QObject::connect(
        &desktop.startup(), &quorvane::Startup::splash_changed, [&](const QString&, int progress) {
            if (progress != 65 || splash_taken) {
                return;
            }
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* splash = qobject_cast<quorvane::SplashWindow*>(top)) {
                    ok = grab(*splash, out.filePath(QStringLiteral("splash.png"))) && ok;
                    splash_taken = true;
                }
            }
        });
    if (desktop.start() != quorvane::Startup::Outcome::shown || !splash_taken) {
        return 1;
    }
    quorvane::MainWindow& window = desktop.window();
    for (int item = 1; item < quorvane::nav_exit_item; ++item) {
        window.select_nav_item(item);
        ok = grab(window, out.filePath(QStringLiteral("main-%1.png").arg(item))) && ok;
    }

    // A shop crawled, a run in the middle with its progress bar.
    quorvane::CollectPage& page = *window.collect_page();
    window.select_nav_item(4);
    page.findChild<quorvane::AddressBox*>(QStringLiteral("address_box"))
        ->setText(QString::fromStdString("http://" + server.shop_host(0) + "/"));
    bool added = false;
    QObject::connect(&page, &quorvane::CollectPage::adding_finished, [&] { added = true; });
    page.findChild<QPushButton*>(QStringLiteral("add_button"))->click();
    ok = wait_for([&] { return added; }) && ok;
    // The crawled list, its titles as a person reads them.
    ok = grab(window, out.filePath(QStringLiteral("collect-list.png"))) && ok;
    quorvane::CompletionWindow* completion = nullptr;
    QObject::connect(&page, &quorvane::CollectPage::completion_opened,
                     [&](quorvane::CompletionWindow* opened) { completion = opened; });
    page.findChild<QPushButton*>(QStringLiteral("start_button"))->click();
    ok = wait_for([&] {
             return page.findChild<quorvane::ui::ItemListModel*>(QStringLiteral("list_model"))
                        ->marked_count() >= 9;
         }) &&
         ok;
    wait_for([] { return false; }, 500);  // the bar shows its time estimate
    ok = grab(window, out.filePath(QStringLiteral("collect-running.png"))) && ok;

    // The stop question, answered "是": the held items fail.
    quorvane::ui::DialogSeam::set_next_action([&](QDialog& question) {
        ok = grab(question, out.filePath(QStringLiteral("stop-question.png"))) && ok;
        static_cast<QMessageBox&>(question).button(QMessageBox::Yes)->click();
    });
    page.findChild<QPushButton*>(QStringLiteral("stop_button"))->click();
    ok = wait_for([&] { return completion != nullptr; }) && ok;
    if (completion) {
        ok = grab(*completion, out.filePath(QStringLiteral("completion.png"))) && ok;
        quorvane::FailedItemsWindow* failed = completion->show_failed_items();
        ok = grab(*failed, out.filePath(QStringLiteral("failed-items.png"))) && ok;
        completion->close();
    }

    // A list longer than one package holds: the question before the run,
    // answered "取消" so no run starts.
    const std::string item_base = server.scheme() + server.main_host();
    quorvane::ItemList& list = desktop.state().item_list;
    list.replace_rows(long_list(item_base));
    page.show_list_now();
    bool split_asked = false;
    quorvane::ui::DialogSeam::set_next_action([&](QDialog& question) {
        split_asked = true;
        ok = grab(question, out.filePath(QStringLiteral("split-question.png"))) && ok;
        static_cast<QMessageBox&>(question).button(QMessageBox::Cancel)->click();
    });
    page.findChild<QPushButton*>(QStringLiteral("start_button"))->click();
    ok = split_asked && !page.run_active() && ok;

    // Titles with character entities, shown as a person reads them.
    list.replace_rows(entity_titles(item_base));
    page.show_list_now();
    ok = grab(window, out.filePath(QStringLiteral("readable-list.png"))) && ok;
    window.select_nav_item(5);
    ok = grab(window, out.filePath(QStringLiteral("configure.png"))) && ok;

    quorvane::ui::DialogSeam::set_next_action([&](QDialog& confirm) {
        ok = grab(confirm, out.filePath(QStringLiteral("exit-confirm.png"))) && ok;
        confirm.reject();
    });
    window.select_nav_item(quorvane::nav_exit_item);
    owned.reset();  // the window's threads end before the sandbox
    return ok ? 0 : 1;
}
