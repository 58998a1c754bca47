#pragma once

#include <string>

// Catches SIGINT, SIGTERM and SIGHUP for a command that writes: the signal only asks to stop, and
// the writing then fails whole, leaving every old file as it was.
void CatchStopSignals();
// Says that the output could not be written and why, e.g. "tarvo-cli: OUT: cannot write the file:
// the disk is full", with `rest` behind it; an interrupt says so instead. Returns the exit status:
// 128 plus the signal after an interrupt, else 1.
int ReportWriteFailure(const std::string& out, const std::string& rest = "");
// The exit status of a command that failed without writing anything yet: 1, or 128 plus the signal.
int FailureStatus();
