/*
 * Sends every message box, custom dialog and file dialog through one process-wide Queued state.
 * Each entry point first records the box if recording is on, then returns the next queued answer
 * of its kind if there is one, and shows a real modal dialog only when there is none. Each kind of
 * answer has its own first-in, first-out queue, so answers queued for different kinds do not mix.
 * Queued actions are used by run_modal, which every real dialog goes through, message boxes and
 * file dialogs included. The state is held with no lock.
 */
#include "ui/dialog_seam.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <utility>

namespace quorvane::ui {
namespace {

// One queue per kind of answer, plus the recording switch and the recorded boxes.
struct Queued {
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<int> results;
    std::deque<std::function<void(QDialog&)>> actions;
    std::deque<QString> file_names;
    bool recording = false;
    std::deque<ShownBox> shown;
};

Queued& queued() {
    // A function-local static, created on first use and shared by every call.
    static Queued state;
    return state;
}

template <typename T>
std::optional<T> take_front(std::deque<T>& items) {
    // An empty queue yields nullopt, which every caller takes as the cue to show the real dialog.
    if (items.empty()) {
        return std::nullopt;
    }
    T item = std::move(items.front());
    items.pop_front();
    return item;
}

// Runs the dialog's own modal loop, with a queued action once it is open.
int run_modal(QDialog& dialog) {
    if (auto action = take_front(queued().actions)) {
        // A zero-delay single shot fires only once exec's event loop is running, so the action
        // finds the dialog open. The timer is tied to the dialog and is dropped if the dialog is
        // destroyed first.
        QTimer::singleShot(0, &dialog, [&dialog, act = std::move(*action)] { act(dialog); });
    }
    return dialog.exec();
}

void record(ShownBox box) {
    // With recording off nothing is kept, so shown does not grow.
    if (queued().recording) {
        queued().shown.push_back(std::move(box));
    }
}

}  // namespace

QMessageBox::StandardButton DialogSeam::message(QWidget* parent, QMessageBox::Icon icon,
                                                const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                const QString& informative_text) {
    // The box is recorded before the answer queue is checked, so a queued answer still leaves a
    // record.
    record({title, text, informative_text, {}, {}, buttons});
    if (auto answer = take_front(queued().answers)) {
        return *answer;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    box.setInformativeText(informative_text);
    // The texts often carry outside text (a file name, an address): shown as
    // written, never as markup or links. The informative text's label does
    // not follow the box's format, so every label is set.
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setAccessibleName(title);
    // The standard buttons' captions come from Qt's translation of the
    // window's language, as the question texts name them.
    const int result = run_modal(box);
    // For standard buttons, exec returns the pressed button's value, so the cast maps it back.
    return static_cast<QMessageBox::StandardButton>(result);
}

int DialogSeam::exec(QDialog& dialog) {
    // Only the window title is recorded; the other fields stay empty.
    record({dialog.windowTitle(), {}, {}, {}, {}, {}});
    if (auto result = take_front(queued().results)) {
        // setResult makes the dialog report the queued result, as if it had been closed with it.
        dialog.setResult(*result);
        return *result;
    }
    return run_modal(dialog);
}

namespace {

QString file_name(QWidget* parent, const QString& caption, const QString& folder,
                  const QString& filter, const QString& default_suffix, bool save) {
    // The caption goes into the title field; the folder is not recorded.
    record({caption, {}, {}, filter, default_suffix, {}});
    if (auto name = take_front(queued().file_names)) {
        return *name;
    }
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets a save name a file that does not exist yet, while ExistingFile limits opening
    // to files that exist.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(default_suffix);
    // A rejected dialog or an empty selection gives an empty QString, which callers read as a
    // cancel.
    if (run_modal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

}  // namespace

QString DialogSeam::save_file_name(QWidget* parent, const QString& caption,
                                   const QString& folder, const QString& filter,
                                   const QString& default_suffix) {
    return file_name(parent, caption, folder, filter, default_suffix, true);
}

QString DialogSeam::open_file_name(QWidget* parent, const QString& caption,
                                   const QString& folder, const QString& filter,
                                   const QString& default_suffix) {
    return file_name(parent, caption, folder, filter, default_suffix, false);
}

void DialogSeam::set_next_answer(QMessageBox::StandardButton answer) {
    queued().answers.push_back(answer);
}

void DialogSeam::set_next_result(int dialog_result) { queued().results.push_back(dialog_result); }

void DialogSeam::set_next_action(std::function<void(QDialog&)> action) {
    queued().actions.push_back(std::move(action));
}

void DialogSeam::set_next_file_name(const QString& path) { queued().file_names.push_back(path); }

void DialogSeam::start_recording() { queued().recording = true; }

// exchange leaves shown empty, so each recorded box is handed out once.
std::deque<ShownBox> DialogSeam::take_shown() { return std::exchange(queued().shown, {}); }

// Replacing the whole struct also sets recording back to false.
void DialogSeam::reset() { queued() = Queued{}; }

}  // namespace quorvane::ui
