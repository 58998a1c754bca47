/*
 * Drives a started save job to its end, one step per loop pass, and turns the outcome into the
 * command's exit status.
 */
#include "cli/CliProgress.h"
#include "cli/Commands.h"
#include "cli/OpenedDocument.h"
#include "output/SaveJob.h"

#include <cstdio>

int RunScriptJob(SaveJob& job, const std::string& out, const OutputRect& rect, bool showProgress) {
    // The total counts both ends: First 3 and Last 7 give 5.
    CliProgress progress(stderr, showProgress, job.Last() - job.First() + 1);
    SaveStep step = SaveStep::Continue;
    while (step == SaveStep::Continue) {
        step = job.Step(rect);
        if (step == SaveStep::Continue)
            progress.Update(job.Current() - job.First());
    }
    progress.End();
    // Tested ahead of the step result, so lost BMP files give 1 even when the last step did not
    // return Failed.
    if (job.FramesFailed() > 0) {
        std::fprintf(stderr,
                     "tarvo-cli: %s: %d BMP file%s could not be written; the script is as it was: %s\n",
                     out.c_str(), job.FramesFailed(), job.FramesFailed() == 1 ? "" : "s",
                     job.Failure().Message().c_str());
        return 1;
    }
    if (step == SaveStep::Failed) {
        PrintWriteFailure(out, job.Failure());
        return 1;
    }
    return 0;
}
