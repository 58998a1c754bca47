#include "cli/CliProgress.h"
#include "cli/CliWriteFailure.h"
#include "cli/Commands.h"
#include "cli/OpenedDocument.h"
#include "output/SaveJob.h"
#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"

#include <cstdio>

int RunScriptJob(SaveJob& job, const std::string& out, const OutputRect& rect, bool showProgress) {
    CliProgress progress(stderr, showProgress, job.Last() - job.First() + 1);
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
    if (job.FramesFailed() > 0) {
        CliProgress::ClearShown();
        std::fprintf(stderr,
                     "tarvo-cli: %s: cannot write the file: %s; %d BMP file%s could not be written; the "
                     "script and its BMP files are as they were\n",
                     out.c_str(), FailureReason(job.Failure()).c_str(), job.FramesFailed(),
                     job.FramesFailed() == 1 ? "" : "s");
        return 1;
    }
    if (step == SaveStep::Failed)
        return ReportWriteFailure(out, job.Failure());
    return 0;
}
