#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

// Every modal box and file dialog of the program opens through here, so a
// test can answer it in advance instead of a person: a queued answer is
// returned without showing anything. Once a test has started recording,
// the boxes' texts are kept for it; the program itself records nothing.
namespace quorvane::ui {

struct ShownBox {
    QString title;
    QString text;
    QString informative_text;
    QString filter;          // file dialogs: the name filter
    QString default_suffix;  // file dialogs
    QMessageBox::StandardButtons buttons{};  // message boxes
};

class DialogSeam {
public:
    // A message box with the given buttons; returns the button pressed.
    static QMessageBox::StandardButton message(
        QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        const QString& informative_text = {});

    // Opens one of the program's own modal windows and returns its result.
    static int exec(QDialog& dialog);

    // A save-file dialog; an empty text when the user cancels.
    static QString save_file_name(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter, const QString& default_suffix);

    // An open-file dialog for an existing file; an empty text when cancelled.
    static QString open_file_name(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter, const QString& default_suffix);

    // Test side. Answers are used in the order queued, each once.
    static void set_next_answer(QMessageBox::StandardButton answer);
    static void set_next_result(int dialog_result);
    // Runs on the open dialog once its modal loop has started; the dialog
    // then ends as its own buttons make it end.
    static void set_next_action(std::function<void(QDialog&)> action);
    static void set_next_file_name(const QString& path);
    // Keeps the texts of every box opened from now on, until reset().
    static void start_recording();
    // Every box opened since recording started or the last call, oldest
    // first.
    static std::deque<ShownBox> take_shown();
    // Forgets queued answers and recorded boxes and stops recording.
    static void reset();
};

}  // namespace quorvane::ui
