/*
 * Builds the start page as a grid: the read-only introduction and the start panel side by side, a
 * sunken rule across both columns, and the banner button on the bottom row. The panel's content
 * and the banner's icon come from separate calls after construction, load_start_panel and
 * add_banner; until add_banner the banner stays hidden. A banner click asks help_file_ for a local
 * file and passes its URL to open_url_, doing nothing when the path is empty.
 */
#include "app/pages/start_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QToolButton>

#include "app/translations.h"

namespace quorvane {

StartPage::StartPage(UrlOpener open_url, std::function<QString()> help_file, QWidget* parent)
    : QWidget(parent),
      open_url_(std::move(open_url)),
      help_file_(std::move(help_file)),
      introduction_(new QPlainTextEdit(this)),
      start_panel_(new QTextBrowser(this)),
      banner_(new QToolButton(this)) {
    // Object names say what each control is, whatever its caption.
    introduction_->setObjectName(QStringLiteral("introduction"));
    start_panel_->setObjectName(QStringLiteral("start_panel"));
    banner_->setObjectName(QStringLiteral("banner"));
    setAccessibleName(tr("开始"));
    introduction_->setReadOnly(true);
    introduction_->setPlainText(
        tr("1. 本工具可以批量复制淘宝网上任意店铺的宝贝：单个宝贝、店铺的一个分类或整个店铺，"
           "每秒可采集一到五个宝贝，并生成淘宝助理可以导入的数据包（CSV 文件和图片文件夹）。\n\n"
           "2. 使用方法：在上方选择采集模式（单个采集、列表采集或店铺采集），在地址栏中输入宝贝、"
           "分类或店铺的网页地址，点击“添加到列表”，再点击“生成数据包”。\n\n"
           "3. 使用条款：采集的宝贝仅供学习研究使用，不得侵犯他人的著作权、商标权等合法权益；"
           "使用本工具时请遵守淘宝网的各项规则，由此产生的后果由使用者自行承担。"));
    introduction_->setAccessibleName(tr("软件介绍"));
    introduction_->setMinimumSize(160, 120);  // 288 x 240 by the stretch below
    // Tab leaves the box instead of being typed into it, so keyboard users can move on.
    introduction_->setTabChangesFocus(true);

    start_panel_->setAccessibleName(tr("快速入门"));
    start_panel_->setMinimumSize(160, 120);
    start_panel_->setOpenLinks(false);  // the panel has no links of its own to follow

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    banner_->setAccessibleName(tr("打开使用帮助"));
    // The tooltip repeats the accessible name so sighted users get the same hint.
    banner_->setToolTip(banner_->accessibleName());
    banner_->setAutoRaise(true);
    banner_->setIconSize({90, 22});
    // Lets the banner take focus by Tab as well as by click.
    banner_->setFocusPolicy(Qt::StrongFocus);
    banner_->setCursor(Qt::PointingHandCursor);
    banner_->hide();
    connect(banner_, &QToolButton::clicked, this, &StartPage::open_banner_page);

    auto* grid = new QGridLayout(this);
    grid->addWidget(introduction_, 0, 0);
    grid->addWidget(start_panel_, 0, 1);
    // The rule spans both columns of row 1; the banner sits on row 2, left-aligned.
    grid->addWidget(rule, 1, 0, 1, 2);
    grid->addWidget(banner_, 2, 0, 1, 2, Qt::AlignLeft);
    // Spare width splits 288 to 384, i.e. 3 to 4, between introduction and panel.
    grid->setColumnStretch(0, 288);
    grid->setColumnStretch(1, 384);
    // Row 0 takes all spare height, so the rule and banner keep their natural heights.
    grid->setRowStretch(0, 1);
}

void StartPage::load_start_panel() {
    start_panel_->setSource(
        QUrl(QStringLiteral("qrc") + document_resource(QStringLiteral("start.html"))));
}

void StartPage::add_banner() {
    banner_->setIcon(QIcon(QStringLiteral(":/quorvane/pictures/banner.svg")));
    banner_->show();
}

void StartPage::open_banner_page() {
    const QString file = help_file_();
    // open_url_'s result is not used; an empty path opens nothing.
    if (!file.isEmpty()) {
        open_url_(QUrl::fromLocalFile(file));
    }
}

}  // namespace quorvane
