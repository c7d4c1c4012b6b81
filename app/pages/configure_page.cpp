/*
 * Builds the settings tab (picture download and failure policy, price and stock adjustment, three
 * find/replace pairs, package layout), fills it from the shared configuration's page, and turns
 * the controls back into a SettingsPage. A `showing_` flag keeps the fill in `show_settings` from
 * being taken as an edit. Each real edit runs `read_controls`, which yields either a complete page
 * or the first text box holding a character strict GBK cannot hold. `edited` passes a complete
 * page on to the live options at once, while `save_settings` also writes the settings file,
 * refills the controls from the saved page and reports the outcome in a dialog.
 */
#include "app/pages/configure_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "ui/dialog_seam.h"
#include "ui/gbk_qstring.h"

namespace quorvane {
namespace {

// A width of zero or less leaves the box free to stretch in its layout; the find/replace boxes
// pass 0 for that reason.
QLineEdit* named_box(const QString& name, int width, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setAccessibleName(name);
    if (width > 0) {
        box->setFixedWidth(width);
    }
    return box;
}

// The caption doubles as the accessible name, so a screen reader reads what the user sees.
template <typename Button>
Button* named(const QString& caption, QWidget* parent) {
    auto* button = new Button(caption, parent);
    button->setAccessibleName(caption);
    return button;
}

QGroupBox* group(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setAccessibleName(title);
    return box;
}

}  // namespace

// Every control is created with `settings_tab_` as its parent; the layouts built below place them
// inside their group boxes.
ConfigurePage::ConfigurePage(SharedState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      tabs_(new QTabWidget(this)),
      settings_tab_(new QWidget(tabs_)),
      download_(named<QCheckBox>(tr("下载描述图片"), settings_tab_)),
      taobao_only_(named<QCheckBox>(tr("只下载淘宝空间图片"), settings_tab_)),
      failure_choice_(new QComboBox(settings_tab_)),
      price_adjust_(named<QCheckBox>(tr("价格调整"), settings_tab_)),
      percent_(named_box(tr("宝贝价格："), 60, settings_tab_)),
      decimals_(named_box(tr("保留小数位"), 40, settings_tab_)),
      stock_uniform_(named<QCheckBox>(tr("库存统一为"), settings_tab_)),
      stock_(named_box(tr("宝贝库存："), 60, settings_tab_)),
      layout_4x_(named<QRadioButton>(tr("生成淘宝助理4.X数据"), settings_tab_)),
      layout_5x_(named<QRadioButton>(tr("生成淘宝助理5.X数据"), settings_tab_)),
      save_(named<QPushButton>(tr("保存配置"), settings_tab_)) {
    // Object names say what each control is, whatever its caption.
    tabs_->setObjectName(QStringLiteral("tabs"));
    settings_tab_->setObjectName(QStringLiteral("settings_tab"));
    download_->setObjectName(QStringLiteral("download_box"));
    taobao_only_->setObjectName(QStringLiteral("taobao_only_box"));
    failure_choice_->setObjectName(QStringLiteral("failure_choice"));
    price_adjust_->setObjectName(QStringLiteral("price_adjust_box"));
    percent_->setObjectName(QStringLiteral("percent_box"));
    decimals_->setObjectName(QStringLiteral("decimals_box"));
    stock_uniform_->setObjectName(QStringLiteral("stock_uniform_box"));
    stock_->setObjectName(QStringLiteral("stock_box"));
    layout_4x_->setObjectName(QStringLiteral("layout_4x_button"));
    layout_5x_->setObjectName(QStringLiteral("layout_5x_button"));
    save_->setObjectName(QStringLiteral("save_button"));
    setAccessibleName(tr("配置"));
    settings_tab_->setAccessibleName(tr("宝贝采集设置"));
    tabs_->addTab(settings_tab_, tr("宝贝采集设置"));
    auto* page_column = new QVBoxLayout(this);
    page_column->addWidget(tabs_);

    // The pictures.
    QGroupBox* pictures = group(tr("宝贝图片选项"), settings_tab_);
    auto* failure_caption = new QLabel(tr("描述图片下载失败处理方式："), pictures);
    failure_caption->setBuddy(failure_choice_);
    // The combo box has no caption of its own, so it takes the label's text as its accessible
    // name.
    failure_choice_->setAccessibleName(failure_caption->text());
    // Each item carries its policy's number: the shown text is only a caption.
    failure_choice_->addItem(tr("保持不变"), 1);
    // The numbers 1 to 3 are what `currentData` returns and what `findData` matches; reordering
    // these lines changes nothing that is read or saved.
    failure_choice_->addItem(tr("删除图片"), 2);
    failure_choice_->addItem(tr("重新下载 仍失败删除"), 3);
    auto* pictures_grid = new QGridLayout(pictures);
    pictures_grid->addWidget(download_, 0, 0);
    pictures_grid->addWidget(taobao_only_, 0, 1);
    pictures_grid->addWidget(new QLabel(tr("（只有“下载描述图片”选择时才有效）"), pictures), 0, 2);
    pictures_grid->addWidget(failure_caption, 1, 0);
    pictures_grid->addWidget(failure_choice_, 1, 1);
    pictures_grid->addWidget(new QLabel(tr("（建议选择带删除的选项）"), pictures), 1, 2);
    pictures_grid->setColumnStretch(2, 1);

    // Price and stock.
    QGroupBox* info = group(tr("宝贝信息选项"), settings_tab_);
    auto* info_grid = new QGridLayout(info);
    auto* price_row = new QHBoxLayout;
    price_row->addWidget(price_adjust_);
    price_row->addWidget(percent_);
    auto* decimals_caption = new QLabel(tr("％ 保留小数位"), info);
    decimals_caption->setBuddy(decimals_);
    price_row->addWidget(decimals_caption);
    price_row->addWidget(decimals_);
    price_row->addStretch(1);
    auto* stock_row = new QHBoxLayout;
    stock_row->addWidget(stock_uniform_);
    stock_row->addWidget(stock_);
    stock_row->addStretch(1);
    info_grid->addWidget(new QLabel(tr("宝贝价格："), info), 0, 0);
    info_grid->addLayout(price_row, 0, 1);
    info_grid->addWidget(new QLabel(tr("宝贝库存："), info), 1, 0);
    info_grid->addLayout(stock_row, 1, 1);
    info_grid->setColumnStretch(1, 1);

    // The find/replace pairs.
    QGroupBox* replace = group(tr("替换设置"), settings_tab_);
    auto* replace_grid = new QGridLayout(replace);
    const QString pair_names[] = {tr("替换一："), tr("替换二："), tr("替换三：")};
    // Each pass fills one grid row, 0 to 2. The "to" box's accessible name is the pair's name
    // followed by " -->", so the two boxes of a pair can be told apart.
    for (int pair = 0; pair < 3; ++pair) {
        const QString& name = pair_names[pair];
        auto* caption = new QLabel(name, replace);
        QLineEdit* from = named_box(name, 0, replace);
        QLineEdit* to = named_box(QStringLiteral("%1 -->").arg(name), 0, replace);
        caption->setBuddy(from);
        replace_grid->addWidget(caption, pair, 0);
        replace_grid->addWidget(from, pair, 1);
        replace_grid->addWidget(new QLabel(QStringLiteral("-->"), replace), pair, 2);
        replace_grid->addWidget(to, pair, 3);
        from->setObjectName(QStringLiteral("replace_from_box_%1").arg(pair));
        to->setObjectName(QStringLiteral("replace_to_box_%1").arg(pair));
        // The boxes are kept by pair index, so that `show_settings`, `read_controls` and the
        // connections below use the same order as `page.replace_from` and `page.replace_to`.
        replace_from_[static_cast<size_t>(pair)] = from;
        replace_to_[static_cast<size_t>(pair)] = to;
    }
    auto* note = new QLabel(tr("说明： 替换只是简单的替换，比如QQ、手机号等\n"
                               "替换的对象是 宝贝标题跟宝贝描述信息里面的内容"),
                            replace);
    note->setFrameShape(QFrame::StyledPanel);
    // The note sits in row 3, below the three pairs, and spans all four columns.
    replace_grid->addWidget(note, 3, 0, 1, 4);

    // The package layout, and the save button.
    QGroupBox* output = group(tr("生成选项"), settings_tab_);
    auto* output_row = new QHBoxLayout(output);
    output_row->addWidget(layout_4x_);
    output_row->addWidget(layout_5x_);
    output_row->addStretch(1);
    output_row->addWidget(save_);

    auto* column = new QVBoxLayout(settings_tab_);
    column->setSpacing(4);
    for (QGroupBox* box : {pictures, info, replace, output}) {
        column->addWidget(box);
    }
    column->addStretch(1);

    // The controls are filled before any signal is connected, so the first fill cannot reach
    // `edited`.
    show_settings();
    for (QCheckBox* box : {download_, taobao_only_, price_adjust_, stock_uniform_}) {
        connect(box, &QCheckBox::toggled, this, &ConfigurePage::edited);
    }
    connect(failure_choice_, &QComboBox::currentIndexChanged, this, &ConfigurePage::edited);
    for (QLineEdit* box : {percent_, decimals_, stock_, replace_from_[0], replace_from_[1],
                           replace_from_[2], replace_to_[0], replace_to_[1], replace_to_[2]}) {
        connect(box, &QLineEdit::textChanged, this, &ConfigurePage::edited);
    }
    // Only the 4.X button is connected. The two radio buttons are auto-exclusive, so checking 5.X
    // unchecks 4.X, and that emits `toggled(false)` here; one connection therefore catches both
    // choices.
    connect(layout_4x_, &QRadioButton::toggled, this, &ConfigurePage::edited);
    connect(save_, &QPushButton::clicked, this, &ConfigurePage::save_settings);
}

void ConfigurePage::show_settings() {
    // While this is set, every signal that the setters below emit is ignored by `edited`, so a
    // refill never pushes a half-filled page to the live options.
    showing_ = true;
    const SettingsPage& page = state_.configuration.page;
    download_->setChecked(page.download_pictures);
    taobao_only_->setChecked(page.taobao_only);
    taobao_only_->setEnabled(page.taobao_only_enabled);
    // The saved choice is mapped to its item number. If no item carries that number, `findData`
    // returns -1 and the combo box shows no selection.
    failure_choice_->setCurrentIndex(
        failure_choice_->findData(failure_choice_policy(page.failure_choice)));
    price_adjust_->setChecked(page.price_adjust);
    percent_->setText(ui::from_gbk(page.price_percent));
    decimals_->setText(ui::from_gbk(page.price_decimals));
    stock_uniform_->setChecked(page.stock_uniform);
    stock_->setText(ui::from_gbk(page.stock_value));
    for (size_t pair = 0; pair < 3; ++pair) {
        replace_from_[pair]->setText(ui::from_gbk(page.replace_from[pair]));
        replace_to_[pair]->setText(ui::from_gbk(page.replace_to[pair]));
    }
    (page.layout_4x ? layout_4x_ : layout_5x_)->setChecked(true);
    showing_ = false;
}

std::variant<SettingsPage, ConfigurePage::UnsavableText> ConfigurePage::read_controls() const {
    SettingsPage page;
    page.download_pictures = download_->isChecked();
    page.taobao_only = taobao_only_->isChecked();
    // The enabled state is read back from the control as it stands, so the saved page keeps
    // whatever `show_settings` set.
    page.taobao_only_enabled = taobao_only_->isEnabled();
    page.failure_choice = failure_choice_text(failure_choice_->currentData().toInt());
    page.price_adjust = price_adjust_->isChecked();
    page.stock_uniform = stock_uniform_->isChecked();
    page.layout_4x = layout_4x_->isChecked();

    struct TextBox {
        QLineEdit* box;
        std::string* text;
        QString field;
    };
    std::vector<TextBox> boxes = {
        {percent_, &page.price_percent, tr("宝贝价格")},
        {decimals_, &page.price_decimals, tr("保留小数位")},
        {stock_, &page.stock_value, tr("宝贝库存")},
    };
    const QString pair_names[] = {tr("替换一"), tr("替换二"), tr("替换三")};
    for (size_t pair = 0; pair < 3; ++pair) {
        boxes.push_back({replace_from_[pair], &page.replace_from[pair],
                         tr("%1的查找内容").arg(pair_names[pair])});
        boxes.push_back(
            {replace_to_[pair], &page.replace_to[pair], tr("%1的替换内容").arg(pair_names[pair])});
    }
    // A character turned into "?" would be saved, and used, as a real "?".
    for (const TextBox& box : boxes) {
        // A strict conversion reports the first character it cannot map instead of replacing it.
        StrictGbkText text = ui::to_gbk_strict(box.box->text());
        if (text.unrepresentable) {
            // Conversion stops at the first failing box, in the order price, decimals, stock, then
            // each pair's find box and replace box. For example, a bad character in pair two's
            // find box is reported as "替换二的查找内容", even when later boxes hold bad characters too.
            return UnsavableText{box.box, box.field, *text.unrepresentable};
        }
        *box.text = std::move(text.text);
    }
    return page;
}

// Every edit reaches the workers for their next item; nothing is applied
// or written until "保存配置". While a box holds a character GBK cannot
// hold, the workers keep the options of the last edit without one.
void ConfigurePage::edited() {
    // This guards the refill in `show_settings`, which runs both from the constructor and after
    // each save.
    if (showing_) {
        return;
    }
    auto controls = read_controls();
    // An `UnsavableText` result is dropped: the configuration and the workers keep the last page
    // that converted.
    if (auto* page = std::get_if<SettingsPage>(&controls)) {
        state_.configuration.page = std::move(*page);
        state_.live_options.set_page(state_.configuration.page);
    }
}

void ConfigurePage::save_settings() {
    const QString title = tr("提示");
    auto controls = read_controls();
    if (const auto* unsavable = std::get_if<UnsavableText>(&controls)) {
        // The character is shown as itself and as a code point. `arg` pads to at least four hex
        // digits, so 0xA9 becomes "00a9", which `toUpper` turns into "U+00A9"; 0x1F600 gives
        // "U+1F600".
        const QString character = QString::fromUcs4(&unsavable->character, 1);
        const QString code = QStringLiteral("%1").arg(static_cast<uint>(unsavable->character), 4,
                                                      16, QLatin1Char('0'));
        ui::DialogSeam::message(this, QMessageBox::Warning, title,
                                tr("%1中的“%2”（U+%3）无法保存，请删除后再保存")
                                    .arg(unsavable->field, character, code.toUpper()));
        // Focus moves to the offending box, so the user can delete the character without searching
        // for it.
        unsavable->box->setFocus();
        return;
    }
    state_.configuration.page = std::move(std::get<SettingsPage>(controls));
    // The layout is read before the save, which may change `applied`, so the two can be compared
    // afterwards.
    const int layout_before = state_.configuration.applied.package_layout;
    const std::filesystem::path file = settings_file(state_.run_dir);
    const SaveResult result = quorvane::save_settings(file, state_.configuration.page, state_.configuration.applied);
    show_settings();  // the boxes without the line breaks the save removed
    // Both the page and the applied values go to the live options, because the save may have
    // changed either one.
    state_.live_options.set_page(state_.configuration.page);
    state_.live_options.set_applied(state_.configuration.applied);
    const QString file_name = QFile::decodeName(file.string().c_str());
    const QString reason = QString::fromLocal8Bit(result.file.error.message());
    // A running collection's packages keep the header they began with.
    const QString layout_waits =
        state_.collecting && state_.configuration.applied.package_layout != layout_before
            ? tr("正在进行的采集仍按原来的数据包格式写完，新的格式从下一次采集开始使用。")
            : QString();
    switch (result.outcome) {
        case SaveOutcome::saved:
            // Here the file itself was written, but the folder that holds it was not flushed to
            // disk. The save counts as done, yet it is shown as a warning with the reason.
            if (result.file.status == FileReplacement::Status::folder_not_flushed) {
                QString detail =
                    tr("文件已写入，但所在文件夹没有写到磁盘（%1），突然断电时可能丢失：%2")
                        .arg(reason, file_name);
                if (!layout_waits.isEmpty()) {
                    detail += QStringLiteral("\n") + layout_waits;
                }
                ui::DialogSeam::message(this, QMessageBox::Warning, title, tr("已经保存！"),
                                        QMessageBox::Ok, detail);
            } else {
                ui::DialogSeam::message(this, QMessageBox::Information, title, tr("已经保存！"),
                                        QMessageBox::Ok, layout_waits);
            }
            break;
        // The save was refused because no failure policy was chosen, so nothing is written.
        case SaveOutcome::no_failure_policy:
            ui::DialogSeam::message(this, QMessageBox::Information, title,
                                    tr("请设置图片下载失败处理方式"));
            break;
        case SaveOutcome::write_failed:
            ui::DialogSeam::message(this, QMessageBox::Warning, title, tr("配置没有保存成功！"),
                                    QMessageBox::Ok,
                                    tr("无法写入文件：%1（%2）").arg(file_name, reason));
            break;
    }
}

}  // namespace quorvane
