#pragma once

#include <QWidget>

#include "app/shared_state.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The collect page ("采集"): the address row with its mode caption and
// placeholders, and the output path row.
namespace quorvane {

class AddressBox;

class CollectPage : public QWidget {
    Q_OBJECT
public:
    CollectPage(SharedState& state, QWidget* parent = nullptr);

    // A mode item was chosen: its caption; its placeholder unless the mode
    // stays the same (the typed address is kept then); then the mode.
    void choose_mode(InputMode mode, const QString& caption);
    void clear_placeholder();
    void restore_placeholder();

    // Puts a path into the output path box and the shared state.
    void set_output_path(const OutputPath& output);
    // "更改": the user picks the package file.
    void change_output_path();

    AddressBox* address_box() const { return address_box_; }
    QLabel* address_caption() const { return address_caption_; }
    QLineEdit* output_path_box() const { return output_path_box_; }
    QPushButton* change_path_button() const { return change_path_button_; }

private:
    SharedState& state_;
    QLabel* address_caption_;
    AddressBox* address_box_;
    QLineEdit* output_path_box_;
    QPushButton* change_path_button_;
};

}  // namespace quorvane
