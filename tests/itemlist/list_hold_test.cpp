#include "itemlist/list_hold.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "support/file_error_print.h"
#include "support/temp_dir.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using State = ListHold::Claim::State;

enum class Who { window, command };

ListHold::Claim claim_as(Who who, const fs::path& list) {
    return who == Who::window ? ListHold::keep(list) : ListHold::use(list);
}

// One holder and then another on the same list, within one process (the
// hold is a lock of the open file, so they exclude each other all the
// same): a window keeps its list alone, commands share theirs; the holding
// window's process is named; the hold ends with its holder, and the last
// holder removes the file.
TEST(ListHoldTest, WhoHoldsAListWithWhom) {
    struct Case {
        const char* name;
        Who first;
        Who second;
        State second_gets;
        pid_t holder;  // held: the process named
    };
    const std::vector<Case> cases{
        {"a window keeps it from a second window", Who::window, Who::window, State::held,
         ::getpid()},
        {"a window keeps it from a command", Who::window, Who::command, State::held, ::getpid()},
        {"a command keeps it from a window", Who::command, Who::window, State::held, 0},
        {"commands share it", Who::command, Who::command, State::claimed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir temp;
        const fs::path list = temp.path() / "item_list.txt";
        ListHold::Claim first = claim_as(c.first, list);
        ASSERT_EQ(first.state, State::claimed) << first.error;
        ASSERT_TRUE(first.hold);
        struct stat file {};
        ASSERT_EQ(::stat(ListHold::hold_path(list).c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u);

        ListHold::Claim second = claim_as(c.second, list);
        EXPECT_EQ(second.state, c.second_gets);
        EXPECT_EQ(second.hold.has_value(), c.second_gets == State::claimed);
        EXPECT_EQ(second.holder, c.holder);

        first.hold.reset();
        second.hold.reset();
        EXPECT_FALSE(fs::exists(ListHold::hold_path(list)));
        EXPECT_EQ(claim_as(c.second, list).state, State::claimed);
    }
}

// A window that ended without releasing its hold (killed) left its
// process in the file: no one takes that for a holder, and a command's
// hold clears it so a window refused meanwhile is not told a gone process.
TEST(ListHoldTest, AKilledWindowsHoldEndsWithIt) {
    testing::TempDir temp;
    const fs::path list = temp.path() / "item_list.txt";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const ListHold::Claim claim = ListHold::keep(list);
        const char taken = claim.hold ? '1' : '0';
        static_cast<void>(::write(ready[1], &taken, 1));
        ::pause();
        ::_exit(0);
    }
    char taken = 0;
    const bool read = ::read(ready[0], &taken, 1) == 1;
    const ListHold::Claim while_alive = ListHold::use(list);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(read && taken == '1');
    EXPECT_EQ(while_alive.state, State::held);
    EXPECT_EQ(while_alive.holder, child);
    EXPECT_FALSE(while_alive.hold);

    ListHold::Claim command = ListHold::use(list);
    ASSERT_EQ(command.state, State::claimed) << command.error;
    const ListHold::Claim window = ListHold::keep(list);
    EXPECT_EQ(window.state, State::held);
    EXPECT_EQ(window.holder, 0);
    command.hold.reset();
    EXPECT_EQ(ListHold::keep(list).state, State::claimed);
}

TEST(ListHoldTest, AHoldThatCannotBeMadeSaysWhy) {
    const fs::path list = "/nonexistent/quorvane/item_list.txt";
    for (const ListHold::Claim& claim : {ListHold::keep(list), ListHold::use(list)}) {
        EXPECT_EQ(claim.state, State::not_made);
        EXPECT_FALSE(claim.hold);
        EXPECT_EQ(claim.error,
                  (FileError{ListHold::hold_path(list),
                             std::make_error_code(std::errc::no_such_file_or_directory)}));
    }
}

}  // namespace
}  // namespace quorvane
