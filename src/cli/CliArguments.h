#pragma once

#include "cli/CliHelp.h"
#include "cli/OpenedDocument.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

// An option of a command: its name with the leading "--" and whether a value follows it. A flag
// with `valueAfterEquals` may instead have one after "=" (--lossy=8): its value is then what
// follows the name, "=" included ("" without).
struct CliOption {
    const char* name;
    bool takesValue;
    bool valueAfterEquals = false;
};

// A command's words split into options and operands.
struct CliArguments {
    std::vector<std::string> operands;
    // The command's own options in the order given: the name (with "--") and the value ("" for
    // a flag).
    std::vector<std::pair<std::string, std::string>> options;
    OpenChoices open;
    bool quiet = false;
};

// Splits a command's words by its options and those every command takes (--yes, --no,
// --any-palette, --quiet, --help and -h): an option's value follows it as the next word or after
// "=" (--zoom=200); "--" ends the options; "-" is an operand. Returns true when the command is to
// run; else the command is done with exitStatus: 0 after printing its help (asked for anywhere
// before "--"), 2 after printing a usage error (an unknown option, a value missing or given to a
// flag).
[[nodiscard]] bool SplitArguments(const std::vector<std::string>& words, CliCommand command,
                                  std::span<const CliOption> options, CliArguments& arguments,
                                  int& exitStatus);
