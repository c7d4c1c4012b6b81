// The collect page's list actions: its buttons, "列表菜单", the browser and
// the spreadsheet.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QUrl>

#include "app/list_file_dialogs.h"
#include "app/pages/collect_page.h"
#include "itemlist/list_entry.h"
#include "itemlist/list_file.h"
#include "itemlist/list_sheet.h"
#include "net/parsed_address.h"
#include "ui/dialog_seam.h"
#include "ui/gbk_qstring.h"
#include "ui/item_list_model.h"

namespace quorvane {

// Connects each entry to its member slot, so the menu works on the list whatever row the view
// shows.
void CollectPage::build_list_menu() {
    // Takes the title given in the constructor, so the accessible name follows the window's
    // language.
    list_menu_->setAccessibleName(list_menu_->title());
    // Each entry has an object name: found by it, never by its caption.
    auto name = [](QAction* entry, const char* object_name) {
        entry->setObjectName(QLatin1String(object_name));
    };
    QAction* export_entry = list_menu_->addAction(tr("导出宝贝列表"));
    name(export_entry, "export_entry");
    export_entry->setEnabled(false);  // an entry without an action
    name(list_menu_->addAction(tr("用浏览器打开"), this, &CollectPage::open_item_page),
         "open_in_browser");
    name(list_menu_->addAction(tr("用表格程序打开"), this, &CollectPage::open_list_in_spreadsheet),
         "open_in_spreadsheet");
    list_menu_->addSeparator();
    name(list_menu_->addAction(tr("复制宝贝地址"), this, &CollectPage::copy_address),
         "copy_address");
    name(list_menu_->addAction(tr("复制宝贝名称"), this, &CollectPage::copy_title), "copy_title");
    name(list_menu_->addAction(tr("删除选中宝贝"), this, &CollectPage::delete_selected_rows),
         "delete_selected");
    list_menu_->addSeparator();
}

void CollectPage::show_list_menu(const QPoint& position) {
    // The request's position is in the viewport's coordinates, not the table's, so it is mapped
    // from the viewport; mapping from the view would shift the menu by the header's height.
    list_menu_->popup(list_view_->viewport()->mapToGlobal(position));
}

int CollectPage::current_row() const {
    const QModelIndex current = list_view_->currentIndex();
    // -1 when the view has no current index, which is what the copy and open actions pass on to
    // the model.
    return current.isValid() ? current.row() : -1;
}

// Deletes exactly the rows the user selected.
void CollectPage::delete_selected_rows() {
    model_->flush();  // the view's positions are the list's from here on
    std::vector<int> rows;
    // With row selection, selectedRows() gives one index per selected row, so a row counts once
    // however many of its cells are selected.
    for (const QModelIndex& index : list_view_->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // The list's selection marks the rows a run finished: left alone here.
    state_.item_list.delete_rows(rows);
    // Flushes again so the view drops the deleted rows at once.
    model_->flush();
}

void CollectPage::clear_list() {
    state_.item_list.clear_list();
    model_->flush();
    // Set here at once so the count shows zero together with the emptied list.
    count_label_->setText(QStringLiteral("0"));
}

void CollectPage::import_list() {
    const std::filesystem::path file = ask_import_file(this, state_.run_dir);
    // An empty path means the dialog was cancelled: no job starts and file_job_finished is not
    // emitted.
    if (file.empty()) {
        return;
    }
    // Read on the pool: a large file must not stall the window.
    auto outcome = std::make_shared<ImportOutcome>();
    jobs_.run(
        ui::BackgroundJobs::Kind::file,
        [this, outcome, file] {
            *outcome = quorvane::import_list(state_.item_list, file, state_.configuration.duplicates);
            log_duplicates(state_.run_log, outcome->duplicates);
        },
        [this, outcome, name = QFile::decodeName(file.string().c_str())] {
            report_import(*outcome, name);
        });
}

void CollectPage::report_import(const ImportOutcome& outcome, const QString& name) {
    // Flushes first, so the imported rows are in view before the dialog appears.
    model_->flush();
    const QString title = tr("温馨提示：");
    switch (outcome.status) {
        case ImportOutcome::Status::imported:
            // The unreadable-lines count appears as the message's detail text only when it is not
            // zero; with 3 such lines the detail names 3, and with 0 there is no detail.
            ui::DialogSeam::message(this, QMessageBox::Information, title,
                                    tr("已经成功导入宝贝列表！"), QMessageBox::Ok,
                                    outcome.unreadable_lines == 0
                                        ? QString()
                                        : tr("文件中有 %1 行不是宝贝列表的行，没有导入。")
                                              .arg(outcome.unreadable_lines));
            break;
        case ImportOutcome::Status::nothing_imported:
            ui::DialogSeam::message(this, QMessageBox::Warning, title,
                                    tr("文件中没有宝贝列表的行，列表没有改变。"));
            break;
        case ImportOutcome::Status::unreadable:
            ui::DialogSeam::message(this, QMessageBox::Warning, title,
                                    tr("无法读取文件，列表没有改变。"), QMessageBox::Ok, name);
            break;
    }
    // Emitted after the message, whichever status came back.
    emit file_job_finished();
}

void CollectPage::export_list() {
    if (state_.item_list.row_count() == 0) {
        // Returning here emits no file_job_finished.
        return;  // no dialog for an empty list
    }
    const std::filesystem::path file = ask_export_file(this, state_.run_dir);
    if (file.empty()) {
        return;
    }
    auto outcome = std::make_shared<ExportOutcome>();
    jobs_.run(
        ui::BackgroundJobs::Kind::file,
        [this, outcome, file] { *outcome = quorvane::export_list(state_.item_list, file); },
        [this, outcome, file] {
            // An empty_list outcome, such as a list emptied between the check and the write, shows
            // no report, but the signal below still fires.
            if (*outcome != ExportOutcome::empty_list) {
                report_export(this, *outcome == ExportOutcome::written, file);
            }
            emit file_job_finished();
        });
}

void CollectPage::copy_address() {
    model_->flush();
    // Uses the current row, the one with focus, not the whole selection.
    QGuiApplication::clipboard()->setText(model_->cell(current_row(), column_address));
}

void CollectPage::copy_title() {
    model_->flush();
    QGuiApplication::clipboard()->setText(model_->cell(current_row(), column_title));
}

void CollectPage::open_item_page() {
    model_->flush();
    const QString address = model_->cell(current_row(), column_address).trimmed();
    if (address.isEmpty()) {
        return;
    }
    const QUrl url(address, QUrl::TolerantMode);
    // Both checks must pass: Qt must accept the URL, and opens_in_browser must accept its GBK
    // form. Anything else gets the warning, with the address as its detail.
    if (url.isValid() && opens_in_browser(ui::to_gbk(address))) {
        hooks_.open_url(url);
        return;
    }
    ui::DialogSeam::message(this, QMessageBox::Warning, tr("提示"),
                            tr("只能用浏览器打开 http: 或 https: 地址。"), QMessageBox::Ok,
                            address);
}

// The sheet is written on another thread (a thousand rows must not stall
// the window), then handed to the desktop's program for it.
void CollectPage::open_list_in_spreadsheet() {
    const std::filesystem::path file = list_sheet_path(state_.run_dir);
    auto written = std::make_shared<bool>(false);
    jobs_.run(
        ui::BackgroundJobs::Kind::file,
        [rows = state_.item_list.rows(), file, written] {
            *written = write_list_sheet(rows, file);
        },
        [this, file, written] {
            const QString name = QFile::decodeName(file.string().c_str());
            if (*written) {
                // A written sheet is handed to the opener as a local file URL. A failure shows the
                // file's name instead, and sheet_finished reports either result.
                hooks_.open_url(QUrl::fromLocalFile(name));
            } else {
                ui::DialogSeam::message(this, QMessageBox::Warning, tr("提示"),
                                        tr("宝贝列表无法写入表格文件！"), QMessageBox::Ok, name);
            }
            emit sheet_finished(*written);
        });
}

// Flushes the model now rather than waiting for its next batch.
void CollectPage::show_list_now() { model_->flush(); }

}  // namespace quorvane
