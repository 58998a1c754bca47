#pragma once

#include "platform/io/OutputError.h"
#include "platform/io/Status.h"

#include <string>

// Catches SIGINT, SIGTERM and SIGHUP for a command that writes: the signal only asks to stop, and
// the writing then fails whole, leaving every old file as it was.
void CatchStopSignals();
// Says that the output could not be written and why ("tarvo-cli: OUT: cannot write the file:
// REASON", or the program's own message for a failure made for the user, followed by the reason
// noted for the write where there is one, on the same line); an interrupt says so instead. Returns the exit
// status: 128 plus the signal after an interrupt, else 1.
int ReportWriteFailure(const std::string& out, const Status& status);
// An output as messages name it: "standard output" for "-".
std::string OutputName(const std::string& out);
// The exit status of a command that failed without writing anything yet: 1, or 128 plus the signal.
int FailureStatus();

// The reason noted for the last failure: the writers' own, or else the reason an allocation
// failed. ClearNotedFailures forgets both.
OutputError NotedOutputError();
void ClearNotedFailures();
// Why the status failed, as the command line says it: the status's message, unless memory ran out
// or a size was too large on the way to a failure that does not say so.
std::string FailureReason(const Status& status);
