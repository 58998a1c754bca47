#include "output/GifWriter.h"

#include "documents/GifFormat.h"
#include "output/GifAppendTarget.h"
#include "output/GifComposer.h"
#include "output/OutputKinds.h"
#include "output/OutputRender.h"
#include "output/QualitySave.h"
#include "platform/io/CheckedAlloc.h"
#include "platform/io/InputFile.h"
#include "platform/io/LittleEndian.h"
#include "platform/io/OutputError.h"
#include "platform/io/ThreadBudget.h"

#include <cstring>

namespace {

bool CanOptimize(const SaveSettings& save) {
    return save.bOptimize != 0 && DisposalAllowsOptimize(save.nGifFlags);
}

// The table is in the file's order, red, green, blue, at three bytes an entry. A single differing
// entry is enough for false.
bool SameColors(const uint8_t* table, const RgbQuad* palette) {
    for (int i = 0; i < kPaletteEntries; ++i, table += 3) {
        if (table[0] != palette[i].rgbRed || table[1] != palette[i].rgbGreen ||
            table[2] != palette[i].rgbBlue)
            return false;
    }
    return true;
}

// A frame the pool could not encode: its sizes were checked before, so the memory for its codes
// ran out (noted here, on the saving thread, for the front end).
Status NoCodesMemory() {
    NoteOutputError(OutputError::OutOfMemory);
    return Status(StatusCode::NoMemory, "out of memory for the frame's codes");
}

Status NoOutputSurface() {
    return Status(StatusCode::NoMemory, "the output picture cannot be made");
}

} // namespace

Status GifWriter::Fail(CFrameDoc& doc, Status status) {
    Discard(doc);
    return status;
}

void GifWriter::Discard(CFrameDoc& doc) {
    m_pool.reset();
    m_ditherer.EndHelpers();
    ReleaseOutputSurface(doc);
    m_file.Abort();
}

void GifWriter::StartPool(CFrameDoc& doc) {
    m_pool.reset();
    if (ThreadBudget::Threads() <= 1)
        return;
    // The encoders take the budget but what the document's kind makes the frames with (a GIF's
    // decoding ahead, a movie's pictures), and but half of the rest when the frames are mapped in
    // bands (dithered or onto a quality palette). Optimised frames are cut here in turn, each
    // against the frames before it, and the cuts are encoded by the pool.
    const int left = ThreadBudget::Free() - OutputKindOf(doc).FeedingThreads(doc);
    const bool banded = doc.m_save.nDither != DITHER_NONE || doc.m_save.nQualityColors > 0;
    ThreadGrant grant(banded ? (left + 1) / 2 : left);
    m_pool = std::make_unique<FramePool>();
    // Without its threads the save goes on with one.
    if (!m_pool->Start(std::move(grant), [this](const std::vector<uint8_t>& block) {
            return m_file.Write(block.data(), block.size());
        }))
        m_pool.reset();
}

Status GifWriter::PoolFailure(const Status& status) const {
    if (m_file.Failed())
        return m_file.WriteStatus();
    return status.Code() == StatusCode::NoMemory ? NoCodesMemory() : status;
}

void GifWriter::StartOptions(CFrameDoc& doc, int screenWidth, int screenHeight) {
    m_ditherer.Reset();
    m_screen.reset();
    std::memcpy(m_savePalette, doc.m_outputPalette, sizeof(Palette));
    std::memcpy(m_screenColors, doc.m_pOutHeader->bmiColors, sizeof(Palette));
    if (CanOptimize(doc.m_save))
        m_screen = std::make_unique<ComposedScreen>(screenWidth, screenHeight);
}

Status GifWriter::StartNew(CFrameDoc& doc, const std::string& path, const OutputRect& rect) {
    if (!BuildSavePalette(doc, rect, true) || !PrepareOutputSurface(doc, rect) || !m_encoder.Allocate())
        return Fail(doc, NoOutputSurface());
    const BitmapInfo256& out = *doc.m_pOutHeader;
    m_block.clear();
    const GifScreen screen{out.bmiHeader.biWidth, out.bmiHeader.biHeight, doc.m_save.nBackground,
                           out.bmiColors, doc.m_save.bNoLoop != 0};
    if (Status status = GifEncoder::PutStart(screen, m_block); !status)
        return Fail(doc, std::move(status));
    if (Status status = m_file.Begin(path); !status)
        return Fail(doc, std::move(status));
    StartOptions(doc, out.bmiHeader.biWidth, out.bmiHeader.biHeight);
    doc.m_bLocalColorTable = 0;
    if (!m_file.Write(m_block.data(), m_block.size()))
        return Fail(doc, m_file.WriteStatus());
    StartPool(doc);
    return Status::Ok();
}

Status GifWriter::StartAppend(CFrameDoc& doc, const std::string& path, const OutputRect& rect) {
    if (!BuildSavePalette(doc, rect, true) || !PrepareOutputSurface(doc, rect) || !m_encoder.Allocate())
        return Fail(doc, NoOutputSurface());
    // Locked before the old file is read, so that no other save changes it in between. A file too
    // short to hold a header and a global colour table cannot be continued either.
    // A file that the reader would not open, or that is not whole, is not continued: its header may
    // claim any size, and frames written over a trailer that is not the file's end are lost.
    uint8_t header[kGifHeaderBytes + kGifColorTableBytes];
    InputFile existing;
    if (!m_file.Lock(path)) {
        // A planted link or lock file is named with the reason.
        std::string message = kAppendOpenFailedMessage;
        if (!m_file.RefusedPath().empty())
            message += " (" + m_file.FailureStatus().Message() + ")";
        return Fail(doc, Status::ForUser(StatusCode::Refused, message));
    }
    if (Status status = CheckGifAppendTarget(path, doc.AnyPalette()); !status) {
        // A file that is not there or may not be read is what the message says; others get the reason.
        if (status.Code() == StatusCode::NotFound || status.Code() == StatusCode::NoAccess)
            return Fail(doc, Status::ForUser(StatusCode::Refused, kAppendOpenFailedMessage));
        return Fail(doc,
                    Status::ForUser(status.Code(), std::string(kAppendOpenFailedMessage) + " (" +
                                                       status.Message() + "; the file is left as it was)"));
    }
    if (!existing.Open(path) || !existing.ReadExact(header, sizeof header))
        return Fail(doc, Status::ForUser(StatusCode::Refused, kAppendOpenFailedMessage));
    const BitmapInfo256& out = *doc.m_pOutHeader;
    if (uint32_t(out.bmiHeader.biWidth) > GetLE16(header + 6) ||
        uint32_t(out.bmiHeader.biHeight) > GetLE16(header + 8))
        return Fail(doc, Status::ForUser(StatusCode::Refused, kScreenTooSmallMessage));
    doc.m_bLocalColorTable = SameColors(header + kGifHeaderBytes, out.bmiColors) ? 0 : 1;
    // The first frame added is compared with the file's last as a decoder shows it.
    StartOptions(doc, GetLE16(header + 6), GetLE16(header + 8));
    if (m_screen && !ComposeGifFile(path, *m_screen))
        m_screen = std::make_unique<ComposedScreen>(GetLE16(header + 6), GetLE16(header + 8));
    const uint64_t size = existing.Size();
    existing.Close();
    // The first frame goes over the old trailer byte.
    if (!m_file.Begin(path, true) || !m_file.Seek(size - 1))
        return Fail(doc, Status::ForUser(StatusCode::Refused, kAppendOpenFailedMessage));
    StartPool(doc);
    return Status::Ok();
}

// False means that the save's palette stays in use, either because the settings ask for no palette
// per frame or because one could not be made; the save goes on in both cases. On true the
// document's m_outputPalette has been overwritten, and the caller must restore it.
bool GifWriter::ChooseFramePalette(CFrameDoc& doc, const OutputRect& rect) {
    if (doc.m_save.nQualityColors <= 0 || !doc.m_save.bQualityLocal ||
        !OutputKindOf(doc).FetchPicture(doc, rect, OutputStage::FullColor))
        return false;
    ColorHistogram colors;
    {
        LockedFrame picture(doc.m_image);
        if (!picture || !colors.AddPicture(picture.Source(), 1))
            return false;
    }
    Palette local;
    if (!BuildFramePalette(colors, doc.m_save, m_savePalette, local))
        return false;
    std::memcpy(doc.m_outputPalette, local, sizeof(Palette));
    return true;
}

Status GifWriter::WriteFrame(CFrameDoc& doc, const OutputRect& rect) {
    if (!m_file.IsOpen())
        return Status(StatusCode::Refused, "the file was not started");
    if (m_file.Failed())
        return m_file.WriteStatus();
    const bool framePalette = ChooseFramePalette(doc, rect);
    const bool rendered = RenderOutputFrame(doc, rect, &m_ditherer);
    // The next frame starts from the save's palette again.
    if (framePalette)
        std::memcpy(doc.m_outputPalette, m_savePalette, sizeof(Palette));
    if (!rendered || !doc.m_pOutBits)
        return NoOutputSurface();
    const OutputPlacement placement = OutputPlacementOf(doc, rect);
    const BitmapInfo256& out = *doc.m_pOutHeader;
    GifFrame frame;
    frame.width = out.bmiHeader.biWidth;
    frame.height = out.bmiHeader.biHeight;
    // The image descriptor holds 16-bit fields: a frame scaled beyond them cannot be written.
    if (!GifEncoder::Fits(placement.left) || !GifEncoder::Fits(placement.top) ||
        !GifEncoder::Fits(frame.width) || !GifEncoder::Fits(frame.height))
        return GifEncoder::TooLarge();
    const bool localTable = doc.m_bLocalColorTable != 0 || framePalette;

    m_block.clear();
    if (m_screen) {
        if (Status status = PutOptimizedFrame(doc, placement, localTable); !status)
            return status;
    } else {
        // The surface's rows are stored bottom-up.
        const size_t rowBytes = size_t(DibRowBytes(frame.width, 8));
        frame.topRow = doc.m_pOutBits + size_t(frame.height - 1) * rowBytes;
        frame.stride = -ptrdiff_t(rowBytes);
        frame.left = placement.left;
        frame.top = placement.top;
        frame.localPalette = localTable ? out.bmiColors : nullptr;
        frame.flags = doc.m_save.nGifFlags;
        frame.interval = doc.m_save.nInterval;
        frame.transparent = doc.m_save.nTransparent;
        frame.lossy = doc.m_save.nLossy;
        frame.colors = m_screenColors;
        // A frame the work bytes cannot hold is encoded here from the surface, after the frames
        // before it, rather than copied for the pool.
        if (m_pool && !FramePool::Holds(size_t(frame.width) * size_t(frame.height))) {
            if (Status status = m_pool->Drain(); !status)
                return PoolFailure(status);
        } else if (m_pool) {
            // The indices, top row first, go with the frame: the surface is drawn over by the next.
            PoolFrame job;
            job.frame = frame;
            job.pixels = m_pool->TakeBuffer();
            if (!TryResize(job.pixels, size_t(frame.width) * size_t(frame.height)))
                return NoCodesMemory();
            for (int y = 0; y < frame.height; ++y)
                std::memcpy(job.pixels.data() + size_t(y) * size_t(frame.width),
                            frame.topRow + y * frame.stride, size_t(frame.width));
            if (frame.localPalette)
                std::memcpy(job.localPalette, frame.localPalette, sizeof(Palette));
            if (Status status = m_pool->Submit(std::move(job), m_encoder); !status)
                return PoolFailure(status);
            return Status::Ok();
        }
        if (Status status = m_encoder.PutFrame(frame, m_block); !status)
            return status;
    }
    if (!m_file.Write(m_block.data(), m_block.size()))
        return m_file.WriteStatus();
    return Status::Ok();
}

Status GifWriter::PutOptimizedFrame(CFrameDoc& doc, const OutputPlacement& placement, bool localTable) {
    const SaveSettings& save = doc.m_save;
    const BitmapInfo256& out = *doc.m_pOutHeader;
    const int width = out.bmiHeader.biWidth;
    const int height = out.bmiHeader.biHeight;
    const ptrdiff_t rowBytes = ptrdiff_t(DibRowBytes(width, 8));
    const IndexedFrame frame{placement.left,
                             placement.top,
                             width,
                             height,
                             doc.m_pOutBits + (height - 1) * rowBytes,
                             -rowBytes,
                             out.bmiColors,
                             (save.nGifFlags & GIF_FLAG_TRANSPARENT) ? (save.nTransparent & 0xFF) : -1};
    OptimizedFrameJob job;
    job.cut = MarkChanges(*m_screen, frame);
    const OptimizedFrame& cut = job.cut;
    // Outside the cut the frame changes nothing: drawing the cut draws the frame.
    if (!cut.pixels.empty())
        m_screen->Draw(IndexedFrame{cut.left, cut.top, cut.width, cut.height, cut.pixels.data(), cut.width,
                                    frame.colors, frame.transparent});
    job.frame.flags = save.nGifFlags;
    job.frame.interval = save.nInterval;
    job.frame.lossy = save.nLossy;
    job.frame.colors = m_screenColors;
    job.transparent = frame.transparent;
    job.namedIndex = save.nTransparent & 0xFF;
    if (localTable) {
        std::memcpy(job.localPalette, out.bmiColors, sizeof(Palette));
        job.frame.localPalette = job.localPalette;
    }
    if (m_pool) {
        PoolFrame pooled;
        pooled.optimized = std::make_unique<OptimizedFrameJob>(std::move(job));
        if (pooled.optimized->frame.localPalette)
            pooled.optimized->frame.localPalette = pooled.optimized->localPalette;
        if (Status status = m_pool->Submit(std::move(pooled), m_encoder); !status)
            return PoolFailure(status);
        return Status::Ok();
    }
    return EncodeOptimizedFrame(m_encoder, job, m_block, m_candidate);
}

Status GifWriter::Finish(CFrameDoc& doc) {
    ReleaseOutputSurface(doc);
    m_ditherer.EndHelpers();
    if (!m_file.IsOpen())
        return Status(StatusCode::Refused, "the file was not started");
    if (m_pool) {
        const Status drained = m_pool->Drain();
        m_pool.reset();
        if (!drained) {
            Status status = PoolFailure(drained);
            m_file.Abort();
            return status;
        }
    }
    m_block.clear();
    GifEncoder::PutTrailer(m_block);
    (void)m_file.Write(m_block.data(), m_block.size());
    return m_file.Commit();
}
