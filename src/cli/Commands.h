#pragma once

#include <string>
#include <vector>

// Each returns the exit status: 0 success, 1 the file does not open or the output is refused,
// 2 a usage error.
int RunInfo(const std::vector<std::string>& arguments);
int RunFrame(const std::vector<std::string>& arguments);
int RunSave(const std::vector<std::string>& arguments);
int RunContour(const std::vector<std::string>& arguments);

struct OutputRect;
class SaveJob;
// The script type of the save command: the started export job run to its end, its progress shown
// unless showProgress is false.
int RunScriptJob(SaveJob& job, const std::string& out, const OutputRect& rect, bool showProgress);
