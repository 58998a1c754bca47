#pragma once

#include <string>
#include <vector>

// Each takes the words after the command's name and returns the exit status: 0 success, 1 a file
// does not open or an output is refused, 2 a usage error, 128 plus the signal after an interrupt.
int RunInfo(const std::vector<std::string>& words);
int RunFrame(const std::vector<std::string>& words);
int RunSave(const std::vector<std::string>& words);
int RunContour(const std::vector<std::string>& words);
