#include "cli/CliSaveJob.h"

#include "cli/CliProgress.h"
#include "cli/CliWriteFailure.h"
#include "output/SaveJob.h"
#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"

#include <cstdio>

int RunSaveJob(SaveJob& job, const std::string& out, bool script, const OutputRect& rect, bool showProgress) {
    CliProgress progress(stderr, showProgress, job.Last() - job.First() + 1);
    // An interrupt (SIGINT, SIGTERM, SIGHUP) stops the save between frames; its writing fails from
    // then on, so that the old files stay as they were.
    SaveStep step = SaveStep::Continue;
    while (step == SaveStep::Continue && !Interrupted()) {
        step = job.Step(rect);
        if (step == SaveStep::Continue)
            progress.Update(job.Current() - job.First());
    }
    if (step == SaveStep::Continue)
        (void)job.Abort(); // interrupted: nothing can be committed any more
    progress.End();
    if (Interrupted())
        return ReportWriteFailure(out, job.Failure());
    const std::string name = OutputName(out);
    if (script && job.FramesFailed() > 0) {
        CliProgress::ClearShown();
        std::fprintf(stderr,
                     "tarvo-cli: %s: cannot write the file: %s; %d BMP file%s could not be written; the "
                     "script and its BMP files are as they were\n",
                     name.c_str(), FailureReason(job.Failure()).c_str(), job.FramesFailed(),
                     job.FramesFailed() == 1 ? "" : "s");
        return 1;
    }
    if (step == SaveStep::Finished)
        return 0;
    if (script)
        return ReportWriteFailure(out, job.Failure());
    // A frame that could not be written fails the whole file, which then stays as it was.
    CliProgress::ClearShown();
    std::fprintf(stderr, "tarvo-cli: %s: cannot write the file: %s; it is as it was\n", name.c_str(),
                 FailureReason(job.Failure()).c_str());
    return 1;
}
