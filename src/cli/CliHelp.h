#pragma once

#include <string>
#include <vector>

enum class CliCommand { None, Info, Frame, Save, Contour };

// The help of the program (None) or of a command, on standard output.
void PrintHelp(CliCommand command);
// The usage lines of the program or of a command on standard error, after a usage error.
void PrintUsage(CliCommand command);
// True when the arguments ask for the help (--help or -h).
bool AsksForHelp(const std::vector<std::string>& args);
