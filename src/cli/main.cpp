/*
 * Picks the command named by the first word, passes it the remaining words and returns its exit
 * status to the shell. Help and version are answered here, and a missing or unknown command gives
 * status 2.
 */
#include "cli/CliHelp.h"
#include "cli/CliMessages.h"
#include "cli/CliWriteFailure.h"
#include "cli/Commands.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#ifndef TARVO_VERSION
#define TARVO_VERSION "unknown"
#endif

namespace {

constexpr char kLicenceText[] =
    "Licence GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

int Run(int argc, char** argv) {
    if (argc < 2) {
        // Must come first, since argv[1] and the range from argv + 2 need at least one word after
        // the program's name.
        PrintUsageError(CliCommand::None, "give a command");
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    // Set up before the command starts its work; info is not in the list and runs without it.
    if (command == "frame" || command == "save" || command == "contour")
        CatchStopSignals();
    if (command == "info")
        return RunInfo(args);
    if (command == "frame")
        return RunFrame(args);
    if (command == "save")
        return RunSave(args);
    if (command == "contour")
        return RunContour(args);
    if (command == "--help" || command == "-h" || command == "help") {
        PrintHelp(CliCommand::None);
        return 0;
    }
    if (command == "--version") {
        std::printf("tarvo-cli %s\n%s", TARVO_VERSION, kLicenceText);
        return 0;
    }
    // A lone "-" is called a command, not an option, because of the length check.
    PrintUsageError(CliCommand::None,
                    (command.size() > 1 && command[0] == '-' ? "unknown option " : "unknown command ") +
                        Quoted(command));
    return 2;
}

} // namespace

// Memory that runs out where no allocation checks it ends the command with a message; no output
// file is committed while that unwinds.
int main(int argc, char** argv) {
    // Unwinding to this point destroys the local objects of the command, which closes an open
    // document. Other exceptions are not caught here.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tarvo-cli: out of memory; the file being written is as it was\n");
        return 1;
    }
}
