#pragma once

#include <string>

enum class CliCommand { None, Info, Frame, Save, Contour };

// The help of the program (None) or of a command, on standard output.
void PrintHelp(CliCommand command);
// A usage error of the program or of a command on standard error: the message on one line, then
// where the help is.
void PrintUsageError(CliCommand command, const std::string& message);
