#pragma once

#include "cli/CliHelp.h"

#include <functional>
#include <string>
#include <vector>

// Runs a command's work on each file in turn, the work reporting its own failures: a failure
// does not stop the rest, an interrupt does. Over several files a progress line counts the files
// done (unless showProgress is false). Returns 0 when every file succeeded, 128 plus the signal
// after an interrupt, else 1.
int RunForEachFile(const std::vector<std::string>& files, bool showProgress,
                   const std::function<int(const std::string& file)>& work);

// Where FILE goes in the folder: its name without folder and extension ("stdin" for "-"), then
// the extension (".gif").
std::string OutputInFolder(const std::string& folder, const std::string& file, const std::string& extension);
// True when no two files go to the same output in the folder; else prints the usage error.
bool OutputsDiffer(const std::vector<std::string>& files, const std::string& folder,
                   const std::string& extension, CliCommand command);
// True when "-" is among the files once at most; else prints the usage error.
bool ReadsStandardInputOnce(const std::vector<std::string>& files, CliCommand command);
