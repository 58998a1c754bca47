#pragma once

#include <string>
#include <vector>

// Each returns the exit status: 0 success, 1 the file does not open or the output is refused,
// 2 a usage error.
int RunInfo(const std::vector<std::string>& args);
int RunFrame(const std::vector<std::string>& args);
int RunSave(const std::vector<std::string>& args);
int RunContour(const std::vector<std::string>& args);

struct OutputRect;
class CFrameDoc;
class Prompt;
// The script type of the save command: the export job run to its end, its progress shown unless
// showProgress is false.
int RunScriptSave(CFrameDoc& doc, const std::string& out, const OutputRect& rect, bool append,
                  bool showProgress, Prompt& prompt);
