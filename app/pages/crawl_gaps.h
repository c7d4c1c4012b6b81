#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "itemlist/crawl_outcome.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// Under the collect page's progress row: one quiet line for each shop or
// category whose last crawl left pages unread or found fewer items than
// its first page declared, with "重新读取" beside it when pages are
// unread. A later crawl of the same shop or category replaces its line,
// or takes it away when it read everything.
namespace quorvane {

class CrawlGaps : public QWidget {
    Q_OBJECT
public:
    // `read_again` gets the outcome whose unread pages are to be read again.
    CrawlGaps(std::function<void(const CrawlOutcome&)> read_again, QWidget* parent = nullptr);

    // A crawl has ended. A cancelled one leaves its line as it was, its
    // button ready again.
    void show_outcome(const CrawlOutcome& outcome);

private:
    struct Line {
        CrawlOutcome outcome;
        QWidget* row;
        QPushButton* button;
    };
    std::vector<Line>::iterator find(const CrawlTarget& target);
    Line make_line(const CrawlOutcome& outcome);

    std::function<void(const CrawlOutcome&)> read_again_;
    QVBoxLayout* lines_;
    std::vector<Line> shown_;
};

}  // namespace quorvane
