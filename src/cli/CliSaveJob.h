#pragma once

#include <string>

struct OutputRect;
class SaveJob;

// A started GIF or script save run to its end or to an interrupt (which discards it), its
// progress shown unless showProgress is false. Reports a failure naming out; returns the exit
// status: 0, 1, or 128 plus the signal.
int RunSaveJob(SaveJob& job, const std::string& out, bool script, const OutputRect& rect, bool showProgress);
