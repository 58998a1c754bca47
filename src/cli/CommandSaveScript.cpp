#include "cli/CliProgress.h"
#include "cli/CliWriteFailure.h"
#include "cli/Commands.h"
#include "output/PinoExport.h"
#include "output/SaveJob.h"
#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"

#include <cstdio>

int RunScriptSave(CFrameDoc& doc, const std::string& out, const OutputRect& rect, bool append,
                  bool showProgress, Prompt& prompt) {
    SaveJob job;
    if (!StartScriptExport(job, doc, out, append, prompt)) {
        const bool known = *OutputErrorText(LastOutputError()) != '\0';
        return ReportWriteFailure(out, known ? ""
                                             : " (scripts come from GIF and script documents only; an "
                                               "existing script to add to must be readable)");
    }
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
        return ReportWriteFailure(out);
    if (job.FramesFailed() > 0)
        return ReportWriteFailure(out, "; " + std::to_string(job.FramesFailed()) + " BMP file" +
                                           (job.FramesFailed() == 1 ? "" : "s") +
                                           " could not be written; the script and its BMP files are as "
                                           "they were");
    if (step == SaveStep::Failed)
        return ReportWriteFailure(out);
    return 0;
}
