/*
 * Exercises RunLock::claim, which returns a Claim holding either the lock, or the live holder's
 * pid when another claim holds it, or the error with the lock file's path. The tests claim twice
 * from one process, claim from a forked child that is then killed, and claim in a folder that does
 * not exist. Resetting a claim's lock frees the folder for the next claim.
 */
#include "collect/run/run_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/file_error_print.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

// One holder at a time, even within one process; the others learn who
// holds it; the lock goes with its holder.
TEST(RunLockTest, OneHolderAtATime) {
    testing::TempDir dir;
    RunLock::Claim first = RunLock::claim(dir.path());
    ASSERT_TRUE(first.lock) << first.error;
    RunLock::Claim second = RunLock::claim(dir.path());
    EXPECT_FALSE(second.lock);
    ASSERT_TRUE(second.live);
    // The holder is this process, because the first claim was made here.
    EXPECT_EQ(second.live->pid, ::getpid());

    struct stat file {};
    ASSERT_EQ(::stat(RunLock::lock_file(dir.path()).c_str(), &file), 0);
    // The lock file is readable and writable by its owner only. Masking with 0777 drops the file
    // type bits before the compare.
    EXPECT_EQ(file.st_mode & 0777, 0600u);

    first.lock.reset();
    EXPECT_TRUE(RunLock::claim(dir.path()).lock);
}

// A holder that is killed leaves the lock free for the next start.
TEST(RunLockTest, AKilledHolderLeavesItFree) {
    testing::TempDir dir;
    // The child writes one byte here once its claim is made, so the parent claims only while the
    // child holds the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        RunLock::Claim claim = RunLock::claim(dir.path());
        const char taken = claim.lock ? '1' : '0';
        static_cast<void>(::write(ready[1], &taken, 1));
        ::pause();
        ::_exit(0);
    }
    char taken = 0;
    const bool read = ::read(ready[0], &taken, 1) == 1;
    const RunLock::Claim held = RunLock::claim(dir.path());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The asserts come after the kill and waitpid so that an early return cannot leave the paused
    // child running.
    ASSERT_TRUE(read && taken == '1');
    ASSERT_TRUE(held.live);
    EXPECT_EQ(held.live->pid, child);
    EXPECT_TRUE(RunLock::claim(dir.path()).lock);
}

TEST(RunLockTest, AFolderThatCannotHoldItSaysWhy) {
    const RunLock::Claim claim = RunLock::claim("/nonexistent/quorvane-run");
    EXPECT_FALSE(claim.lock);
    EXPECT_FALSE(claim.live);
    EXPECT_EQ(claim.error.path, RunLock::lock_file("/nonexistent/quorvane-run"));
    EXPECT_EQ(claim.error.error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace quorvane
