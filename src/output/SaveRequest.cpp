/*
 * Sends a save request to its writer: GIF and script saves only start the job, which the caller
 * must then step, while BMP saves are done on return.
 */
#include "output/SaveRequest.h"

#include "output/OutputRender.h"
#include "output/PinoExport.h"
#include "output/SaveJob.h"

Status StartSave(const SaveRequest& request, SaveJob& job, SaveStarted& started) {
    CFrameDoc& doc = request.document;
    started = SaveStarted::Written;
    switch (request.type) {
    case SaveType::Gif:
        // Set before the start is attempted, so it reads Running even when the start fails; the
        // returned status has to be checked first.
        started = SaveStarted::Running;
        return job.StartGif(doc, request.target, request.append, request.rect);
    case SaveType::Script:
        started = SaveStarted::Running;
        return StartScriptExport(job, doc, request.target, request.append);
    case SaveType::FullColorBmp:
        // The view is drawn before any output; with an effect on, that drawing is what is written.
        if (!RefreshEffectsSurface(doc, request.rect))
            return Status(StatusCode::NoMemory, "the picture with its effects cannot be drawn");
        return RenderFullColorOutput(doc, request.rect, request.target);
    case SaveType::PaletteBmp:
        break;
    }
    return WritePaletteBmpOutput(doc, request.rect, request.target);
}
