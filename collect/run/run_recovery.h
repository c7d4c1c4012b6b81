#pragma once

#include <vector>

#include "collect/run/run_book.h"
#include "collect/run/run_journal.h"
#include "itemlist/item_list.h"

// Going on with a run that did not end: its list, what its journal says
// was finished, and the files a kill left in its picture folders.
namespace quorvane {

// The list the run goes on with: its own rows first, at the positions
// they had, then the rows listed since.
std::vector<ItemRowCells> rows_to_continue(const std::vector<ItemRowCells>& run_rows,
                                           const std::vector<ItemRowCells>& listed);

// Puts the journal's finished items into the book laid out from the
// journal's rows, and closes its written packages (their rows are on the
// disk). Gives the positions of the rows that got a package row.
std::vector<int> replay_journal(RunBook& book, RunJournalContents& journal);

// The items a kill interrupted left pictures no journal row names (and
// perhaps a temporary file) in the folders of the packages not written
// yet; they are fetched again, so those files go.
void remove_interrupted_pictures(const RunJournalContents& journal);

}  // namespace quorvane
