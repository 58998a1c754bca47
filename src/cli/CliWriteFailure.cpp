#include "cli/CliWriteFailure.h"

#include "cli/CliProgress.h"

#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"
#include "platform/raster/AllocationFailure.h"

#include <cstdio>
#include <string>

int FailureStatus() {
    return Interrupted() ? 128 + InterruptSignal() : 1;
}

OutputError NotedOutputError() {
    if (const OutputError noted = LastOutputError(); noted != OutputError::None)
        return noted;
    switch (LastAllocationFailure()) {
    case AllocationFailure::TooLarge:
        return OutputError::TooLarge;
    case AllocationFailure::OutOfMemory:
        return OutputError::OutOfMemory;
    case AllocationFailure::None:
        break;
    }
    return OutputError::None;
}

void ClearNotedFailures() {
    ClearOutputError();
    ClearAllocationFailure();
}

std::string FailureReason(const Status& status) {
    const OutputError noted = NotedOutputError();
    if ((noted == OutputError::OutOfMemory && status.Code() != StatusCode::NoMemory) ||
        (noted == OutputError::TooLarge && status.Code() != StatusCode::TooLarge))
        return OutputErrorText(noted);
    if (status.Code() == StatusCode::NoMemory && status.Message().find("out of memory") == std::string::npos)
        return "out of memory: " + status.Message();
    return status.Message();
}

int ReportWriteFailure(const std::string& out, const Status& status) {
    CliProgress::ClearShown();
    if (Interrupted()) {
        std::fprintf(stderr, "tarvo-cli: %s: interrupted; the file is as it was\n", out.c_str());
        return FailureStatus();
    }
    if (status.IsForUser()) {
        std::fprintf(stderr, "tarvo-cli: %s: %s\n", out.c_str(), status.Message().c_str());
        // The program's own message does not say why the file could not be written.
        if (const char* why = OutputErrorText(NotedOutputError()); *why)
            std::fprintf(stderr, "tarvo-cli: %s: cannot write the file: %s\n", out.c_str(), why);
    } else {
        std::fprintf(stderr, "tarvo-cli: %s: cannot write the file: %s\n", out.c_str(),
                     FailureReason(status).c_str());
    }
    return 1;
}
