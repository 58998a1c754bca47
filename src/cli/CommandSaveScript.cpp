#include "cli/CliProgress.h"
#include "cli/Commands.h"
#include "output/PinoExport.h"
#include "output/SaveJob.h"

#include <cstdio>

int RunScriptSave(CFrameDoc& doc, const std::string& out, const OutputRect& rect, bool append,
                  bool showProgress, Prompt& prompt) {
    SaveJob job;
    if (!StartScriptExport(job, doc, out, append, prompt)) {
        std::fprintf(stderr,
                     "tarvo-cli: %s: cannot write the file (scripts come from GIF and script documents "
                     "only; an existing script to add to must be readable)\n",
                     out.c_str());
        return 1;
    }
    CliProgress progress(stderr, showProgress, job.Last() - job.First() + 1);
    SaveStep step = SaveStep::Continue;
    while (step == SaveStep::Continue) {
        step = job.Step(rect);
        if (step == SaveStep::Continue)
            progress.Update(job.Current() - job.First());
    }
    progress.End();
    if (job.FramesFailed() > 0) {
        std::fprintf(stderr, "tarvo-cli: %s: %d BMP file%s could not be written; the script is as it was\n",
                     out.c_str(), job.FramesFailed(), job.FramesFailed() == 1 ? "" : "s");
        return 1;
    }
    if (step == SaveStep::Failed) {
        std::fprintf(stderr, "tarvo-cli: %s: cannot write the file\n", out.c_str());
        return 1;
    }
    return 0;
}
