#include "cli/Commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage:\n"
                      "  tarvo-cli info FILE [--yes|--no] [--any-palette]\n"
                      "  tarvo-cli frame FILE N OUT.bmp [--yes|--no] [--any-palette]\n"
                      "  tarvo-cli save FILE OUT [options]   (tarvo-cli save --help for the options)\n"
                      "  tarvo-cli contour FILE OUT.dat [--current N] [--yes|--no] [--any-palette]\n"
                      "  --yes, --no: the answer to a question while opening (default yes)\n"
                      "  --any-palette: open GIFs of any global colour table size and of any length\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info")
        return RunInfo(args);
    if (command == "frame")
        return RunFrame(args);
    if (command == "save")
        return RunSave(args);
    if (command == "contour")
        return RunContour(args);
    if (command == "--help" || command == "-h" || command == "help") {
        PrintUsage(stdout);
        return 0;
    }
    std::fprintf(stderr, "tarvo-cli: unknown command '%s'\n", command.c_str());
    PrintUsage(stderr);
    return 2;
}
