#pragma once

#include <string>
#include <vector>

// Each returns the exit status: 0 success, 1 the file does not open or the output is refused,
// 2 a usage error.
int RunInfo(const std::vector<std::string>& args);
int RunFrame(const std::vector<std::string>& args);
