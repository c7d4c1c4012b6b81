/*
 * Keeps one line per crawl target, each holding that target's last outcome with its row widget and
 * button, in shown_. show_outcome finds the target's line, deletes it and adds a fresh one at the
 * bottom only when the new outcome still has gaps; the widget hides when no line remains. A
 * cancelled outcome changes nothing but re-enabling the line's button. A button's click looks its
 * target up again and hands the outcome then stored to read_again_, disabling the button until the
 * next outcome for that target arrives.
 */
#include "app/pages/crawl_gaps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/gbk_qstring.h"

namespace quorvane {
namespace {

// One line per shop or category, whichever scheme it was typed with.
bool same_target(const CrawlTarget& a, const CrawlTarget& b) {
    // Targets match on mode, shop host, category kind and category ref; no other field of the
    // target is compared.
    return a.mode == b.mode && a.shop_host == b.shop_host && a.category_kind == b.category_kind &&
           a.category_ref == b.category_ref;
}

// A cancelled crawl never has gaps; otherwise any unread page or a count short of the declared one
// is enough.
bool has_gaps(const CrawlOutcome& outcome) {
    return !outcome.cancelled && (!outcome.unread.empty() || outcome.short_of_declared());
}

QString gap_text(const CrawlOutcome& outcome) {
    const bool category = outcome.target.mode == InputMode::category;
    const QString host = ui::from_gbk(outcome.target.shop_host);
    // Unread pages take precedence: with both unread pages and a short count, only the pages are
    // told. E.g. 10 pages, 3 unread gives "10 页中 3 页未能读取".
    if (!outcome.unread.empty()) {
        return (category ? CrawlGaps::tr("分类 %1：%2 页中 %3 页未能读取")
                         : CrawlGaps::tr("店铺 %1：%2 页中 %3 页未能读取"))
            .arg(host)
            .arg(outcome.total_pages)
            .arg(outcome.unread.size());
    }
    // Reached only when no page is unread, i.e. for a short count; an absent declared count is
    // printed as 0.
    return (category ? CrawlGaps::tr("分类 %1：声明 %2 个宝贝，找到 %3 个")
                     : CrawlGaps::tr("店铺 %1：声明 %2 个宝贝，找到 %3 个"))
        .arg(host)
        .arg(outcome.declared_items.value_or(0))
        .arg(outcome.rows_found());
}

}  // namespace

// Starts hidden; show_outcome makes it visible once a line exists.
CrawlGaps::CrawlGaps(std::function<void(const CrawlOutcome&)> read_again, QWidget* parent)
    : QWidget(parent), read_again_(std::move(read_again)), lines_(new QVBoxLayout(this)) {
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(2);
    setAccessibleName(tr("未能读取的页"));
    hide();
}

// Linear search; end() when the target has no line. Callers look up afresh each time instead of
// keeping iterators, since shown_ grows and shrinks.
std::vector<CrawlGaps::Line>::iterator CrawlGaps::find(const CrawlTarget& target) {
    return std::find_if(shown_.begin(), shown_.end(),
                        [&](const Line& line) { return same_target(line.outcome.target, target); });
}

void CrawlGaps::show_outcome(const CrawlOutcome& outcome) {
    const auto found = find(outcome.target);
    // Returns before the removal below, so the earlier outcome and its line stay exactly as they
    // were.
    if (outcome.cancelled) {
        if (found != shown_.end()) {
            found->button->setEnabled(true);
        }
        return;
    }
    // Removing before adding keeps at most one line per target, and a replaced line moves to the
    // bottom.
    if (found != shown_.end()) {
        delete found->row;
        shown_.erase(found);
    }
    if (has_gaps(outcome)) {
        shown_.push_back(make_line(outcome));
        lines_->addWidget(shown_.back().row);
    }
    setVisible(!shown_.empty());
}

CrawlGaps::Line CrawlGaps::make_line(const CrawlOutcome& outcome) {
    auto* row = new QWidget(this);
    auto* text = new QLabel(gap_text(outcome), row);
    text->setObjectName(QStringLiteral("crawl_gap_line"));
    text->setAccessibleName(text->text());
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* button = new QPushButton(tr("重新读取"), row);
    button->setObjectName(QStringLiteral("read_again_button"));
    button->setAccessibleName(button->text());
    button->setAccessibleDescription(text->text());
    // Only pages that were not read can be read again; a count that differs
    // from the declared one is only told.
    button->setVisible(!outcome.unread.empty());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text, 1);
    layout->addWidget(button);
    // Only the target is captured; the click reads whatever outcome the line holds at that moment.
    const CrawlTarget target = outcome.target;
    connect(button, &QPushButton::clicked, this, [this, target] {
        // Does nothing when no line for the target is found.
        const auto line = find(target);
        if (line == shown_.end()) {
            return;
        }
        // Pressed once: the line waits for that reading's end.
        line->button->setEnabled(false);
        // A copy goes to the callback, so it has the outcome even if shown_ changes while it runs.
        const CrawlOutcome gaps = line->outcome;
        read_again_(gaps);
    });
    return {outcome, row, button};
}

}  // namespace quorvane
