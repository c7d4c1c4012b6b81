// quorvane-cli: the headless front end over the core.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

// Printed on standard output for help, and after the error on standard error when the command is
// missing.
constexpr const char* usage =
    "usage: quorvane-cli add [--run-dir DIR] --mode single|category|shop --list FILE [--append] "
    "[--quiet] ADDRESS...\n"
    "       quorvane-cli collect [--run-dir DIR] --list FILE [--output PATH [--overwrite]] "
    "[--quiet]\n"
    "       quorvane-cli collect [--run-dir DIR] --resume | --no-resume [--quiet]\n"
    "--resume goes on with a run that did not end (a kill, a power cut); --no-resume writes\n"
    "what it finished and puts the rest back into its list.\n"
    "Without --run-dir: the run directory the window uses, i.e. this program's folder when it\n"
    "holds options/, else $XDG_DATA_HOME/quorvane (~/.local/share/quorvane).\n"
    "Paths are kept as GBK text: a path with a character GBK cannot hold is refused.\n"
    "add exits 0 when every page of every address was read, 3 when some could not be read\n"
    "(each named after the count, with its reason), 1 when nothing could be read.\n"
    "When standard error is a terminal, a line at its bottom tells where the command stands:\n"
    "collect the items done of all, failed, items a second, the time left and the package;\n"
    "add the listing pages read of all, the rows listed and the pages not read so far. Not\n"
    "on a pipe or a file, nor with TERM=dumb.\n"
    "--quiet leaves out the operation record's lines; the rest is printed as without it.\n";

}  // namespace

int main(int argc, char** argv) {
    // argv[0] is the program, so fewer than two entries means no command was given, and the exit
    // status is 2.
    if (argc < 2) {
        std::cerr << "quorvane-cli: missing command\n" << usage;
        return 2;
    }
    const std::string command = argv[1];
    // The rest of the arguments, after the command: "quorvane-cli collect --resume" gives
    // {"--resume"}.
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (command == "add") {
        // Each command takes the lock wait, fetch settings and redraw interval defaults that
        // commands.h declares.
        return quorvane::cli::add_command(arguments);
    }
    if (command == "collect") {
        return quorvane::cli::collect_command(arguments);
    }
    // Help is recognised only in the command's place: "add --help" reaches add_command as an
    // argument.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << usage;
        return 0;
    }
    std::cerr << "quorvane-cli: unknown command '" << command << "'\n";
    // An unknown command gets the same status as bad arguments.
    return 2;
}
