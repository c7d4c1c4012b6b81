#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// The command line built with step points (tests/cli/step_points.cpp) run
// to a step: "kill:record:300" ends it there as a crash would,
// "stop:rename:list.txt:1" holds it there, live, until continue_to_end().
namespace quorvane::testing {

struct StepRun {
    pid_t pid = -1;
    bool reached = false;  // killed or stopped at the step; false: it ended before
};

inline StepRun run_to_step(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& step) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string point = "QUORVANE_STEP_POINT=" + step;
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::putenv(const_cast<char*>(point.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return {child, WIFSTOPPED(status) || killed};
}

// Lets a stopped run go on to its end; its exit status.
inline int continue_to_end(pid_t child) {
    ::kill(child, SIGCONT);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quorvane::testing
