#pragma once

#include "documents/FrameDoc.h"
#include "output/OutputKind.h"
#include "output/SaveRange.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What a running job writes for each frame and how it ends.
class SaveSink {
public:
    virtual ~SaveSink() = default;
    // Writes the document's current frame; fails when nothing could be written for it.
    virtual Status WriteFrame(CFrameDoc& doc, const OutputRect& rect) = 0;
    // Completes the output; fails when it could not be completed (the target is then as it was).
    virtual Status Finish(CFrameDoc& doc) = 0;
    // Ends a job that has written no frame. By default the output is completed as it stands.
    virtual Status Discard(CFrameDoc& doc) { return Finish(doc); }
    // Drops everything written; every target stays as it was.
    virtual void Abandon(CFrameDoc& doc) = 0;
    // Why writing has failed so far (a full disk noticed after the frame was taken), else Ok.
    virtual Status WriteFailure() const { return Status::Ok(); }
};

enum class SaveStep {
    Continue, // a frame was done; step again for the next one
    Finished, // the last frame was done and the output is complete
    Failed,   // the output could not be completed
};

// A save that writes one frame per step: the GIF save, stepped by the view's timer every 100 ms and
// back to back by the command line. The document's kind brings each frame in and decides whether
// its step writes. Finishing, by the last step or by Abort, always completes the output with the
// frames written so far. The first frame that cannot be written ends the job at once.
class SaveJob {
public:
    SaveJob() = default;
    // A job still running when it is destroyed finishes its output; its document must still exist.
    ~SaveJob();
    SaveJob(const SaveJob&) = delete;
    SaveJob& operator=(const SaveJob&) = delete;

    // Starts a GIF file, new or appended, at the output rectangle, and the frame range of the
    // document's settings. Fails when the file cannot be started; an existing file that cannot be
    // added to is a failure for the user.
    Status StartGif(CFrameDoc& doc, const std::string& path, bool append, const OutputRect& rect);
    // Starts a job on another sink, already started.
    void Start(CFrameDoc& doc, std::unique_ptr<SaveSink> sink);

    // One frame: makes frame m_nSaveCur current, lets the view show it, writes it when the kind says
    // so, then moves on or finishes.
    SaveStep Step(const OutputRect& rect);
    // Ends a running job early, completing the output with the frames written so far. An animation
    // without a frame is no file: a GIF save that has written none leaves the target as it was.
    // False when the output could not be completed.
    [[nodiscard]] bool Abort();
    // Ends a running job, dropping what it has written: every target stays as it was.
    void Abandon();

    bool IsSaving() const { return m_bSaving; }
    int32_t First() const { return m_nSaveFirst; }
    int32_t Last() const { return m_nSaveLast; }
    int32_t Current() const { return m_nSaveCur; }
    // Frames written, and frames for which nothing could be written.
    int32_t FramesWritten() const { return m_nWritten; }
    int32_t FramesFailed() const { return m_nFailed; }
    // Why the last job failed: its first frame that could not be written, else its end.
    const Status& Failure() const { return m_failure; }
    // The progress text of the status bar while saving, else empty.
    std::string StatusText() const;

    // Called after each step has brought its frame in and before it is written: the view draws it.
    std::function<void(CFrameDoc&)> onFrameShown;

private:
    Status End();

    CFrameDoc* m_doc = nullptr;
    std::unique_ptr<SaveSink> m_sink;
    bool m_bSaving = false;
    bool m_bFirstStep = true;
    int32_t m_nSaveFirst = 0;
    int32_t m_nSaveLast = 0;
    int32_t m_nSaveCur = 0;
    int32_t m_nWritten = 0;
    int32_t m_nFailed = 0;
    Status m_failure;
};
