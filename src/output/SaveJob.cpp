#include "output/SaveJob.h"

#include "output/GifWriter.h"
#include "output/OutputKinds.h"

#include <algorithm>
#include <cstdio>

namespace {

class GifSink : public SaveSink {
public:
    Status WriteFrame(CFrameDoc& doc, const OutputRect& rect) override {
        return m_writer.WriteFrame(doc, rect);
    }
    Status Finish(CFrameDoc& doc) override { return m_writer.Finish(doc); }
    // No frame written: the target stays as it was, which is a failure only when writing failed.
    Status Discard(CFrameDoc& doc) override {
        Status status = m_writer.WriteStatus();
        m_writer.Discard(doc);
        return status;
    }
    void Abandon(CFrameDoc& doc) override { m_writer.Discard(doc); }
    Status WriteFailure() const override {
        return m_writer.WriteFailed() ? m_writer.WriteStatus() : Status::Ok();
    }

    GifWriter m_writer;
};

} // namespace

SaveJob::~SaveJob() {
    if (m_bSaving)
        (void)End();
}

Status SaveJob::StartGif(CFrameDoc& doc, const std::string& path, bool append, const OutputRect& rect) {
    if (m_bSaving)
        return Status(StatusCode::Refused, "a save is running");
    auto sink = std::make_unique<GifSink>();
    Status started =
        append ? sink->m_writer.StartAppend(doc, path, rect) : sink->m_writer.StartNew(doc, path, rect);
    if (!started)
        return started;
    Start(doc, std::move(sink));
    return Status::Ok();
}

void SaveJob::Start(CFrameDoc& doc, std::unique_ptr<SaveSink> sink) {
    const SaveRange range = SaveRangeOf(doc.m_save, doc.m_nFrameCount, doc.m_nCurFrame);
    m_doc = &doc;
    m_sink = std::move(sink);
    m_nSaveFirst = m_nSaveCur = range.first;
    m_nSaveLast = range.last;
    m_nWritten = m_nFailed = 0;
    m_failure = Status::Ok();
    m_bFirstStep = true;
    m_bSaving = true;
}

SaveStep SaveJob::Step(const OutputRect& rect) {
    if (!m_bSaving)
        return SaveStep::Failed;
    CFrameDoc& doc = *m_doc;
    const OutputKind& kind = OutputKindOf(doc);
    // A frame that cannot be read leaves the previous picture, which is written in its place.
    (void)kind.BringFrameIn(doc, m_nSaveCur, m_bFirstStep);
    if (onFrameShown)
        onFrameShown(doc);
    if (kind.WritesFrame(doc, m_bFirstStep)) {
        if (Status status = m_sink->WriteFrame(doc, rect); status) {
            ++m_nWritten;
        } else {
            if (m_nFailed++ == 0)
                m_failure = std::move(status);
        }
        // A write that fails later (the file is written behind the frames) counts for the frame.
        if (Status failure = m_sink->WriteFailure(); !failure && m_nFailed == 0) {
            ++m_nFailed;
            m_failure = std::move(failure);
        }
    }
    m_bFirstStep = false;
    if (m_nSaveCur < m_nSaveLast && m_nFailed == 0) {
        ++m_nSaveCur;
        return SaveStep::Continue;
    }
    return End() ? SaveStep::Finished : SaveStep::Failed;
}

bool SaveJob::Abort() {
    return m_bSaving && End();
}

void SaveJob::Abandon() {
    if (!m_bSaving)
        return;
    m_sink->Abandon(*m_doc);
    m_sink.reset();
    m_doc = nullptr;
    m_bSaving = false;
    m_nSaveFirst = m_nSaveLast = m_nSaveCur = 0;
}

Status SaveJob::End() {
    // A frame that could not be written fails the whole output: the target stays as it was rather
    // than holding an animation with a frame missing.
    Status finished = m_nWritten > 0 && m_nFailed == 0 ? m_sink->Finish(*m_doc) : m_sink->Discard(*m_doc);
    if (m_nFailed > 0)
        finished = m_failure;
    else if (!finished)
        m_failure = finished;
    m_sink.reset();
    m_doc = nullptr;
    m_bSaving = false;
    m_nSaveFirst = m_nSaveLast = m_nSaveCur = 0;
    return finished;
}

std::string SaveJob::StatusText() const {
    if (!m_bSaving)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "保存中(ﾌﾚｰﾑ %d / %d)", m_nSaveCur + 1, m_nSaveLast + 1);
    return text;
}
