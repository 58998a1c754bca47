#pragma once

#include "cli/CliStreams.h"
#include "platform/io/Status.h"

#include <functional>
#include <string>

// Writes an output by the writer given: to the file, or for "-" to standard output through a
// temporary file of the extension. Reports a failure (naming the output) and returns the exit
// status: 0, 1, or 128 plus the signal.
int WriteOutput(const std::string& out, const std::string& extension,
                const std::function<Status(const std::string& path)>& write);
