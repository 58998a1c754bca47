#include "output/GifWriter.h"

#include "documents/GifFormat.h"
#include "output/OutputRender.h"
#include "platform/io/InputFile.h"
#include "platform/io/LittleEndian.h"

namespace {

bool SameColors(const uint8_t* table, const RgbQuad* palette) {
    for (int i = 0; i < kPaletteEntries; ++i, table += 3) {
        if (table[0] != palette[i].rgbRed || table[1] != palette[i].rgbGreen ||
            table[2] != palette[i].rgbBlue)
            return false;
    }
    return true;
}

} // namespace

Status GifWriter::Fail(CFrameDoc& doc, Status status) {
    Discard(doc);
    return status;
}

void GifWriter::Discard(CFrameDoc& doc) {
    ReleaseOutputSurface(doc);
    m_file.Abort();
}

namespace {

Status NoOutputSurface() {
    return Status(StatusCode::NoMemory, "the output picture cannot be made");
}

} // namespace

Status GifWriter::StartNew(CFrameDoc& doc, const std::string& path, const OutputRect& rect) {
    if (!PrepareOutputSurface(doc, rect) || !m_encoder.Allocate())
        return Fail(doc, NoOutputSurface());
    const BitmapInfo256& out = *doc.m_pOutHeader;
    m_block.clear();
    const GifScreen screen{out.bmiHeader.biWidth, out.bmiHeader.biHeight, doc.m_save.nBackground,
                           out.bmiColors, doc.m_save.bNoLoop != 0};
    if (Status status = GifEncoder::PutStart(screen, m_block); !status)
        return Fail(doc, std::move(status));
    if (Status status = m_file.Begin(path); !status)
        return Fail(doc, std::move(status));
    doc.m_bLocalColorTable = 0;
    if (!m_file.Write(m_block.data(), m_block.size()))
        return Fail(doc, m_file.WriteStatus());
    return Status::Ok();
}

Status GifWriter::StartAppend(CFrameDoc& doc, const std::string& path, const OutputRect& rect) {
    if (!PrepareOutputSurface(doc, rect) || !m_encoder.Allocate())
        return Fail(doc, NoOutputSurface());
    // A file too short to hold a header and a global colour table cannot be continued either.
    uint8_t header[kGifHeaderBytes + kGifColorTableBytes];
    InputFile existing;
    if (!existing.Open(path) || !existing.ReadExact(header, sizeof header))
        return Fail(doc, Status::ForUser(StatusCode::Refused, kAppendOpenFailedMessage));
    const BitmapInfo256& out = *doc.m_pOutHeader;
    if (uint32_t(out.bmiHeader.biWidth) > GetLE16(header + 6) ||
        uint32_t(out.bmiHeader.biHeight) > GetLE16(header + 8))
        return Fail(doc, Status::ForUser(StatusCode::Refused, kScreenTooSmallMessage));
    doc.m_bLocalColorTable = SameColors(header + kGifHeaderBytes, out.bmiColors) ? 0 : 1;
    const uint64_t size = existing.Size();
    existing.Close();
    // The first frame goes over the old trailer byte.
    if (!m_file.Begin(path, true) || !m_file.Seek(size - 1))
        return Fail(doc, Status::ForUser(StatusCode::Refused, kAppendOpenFailedMessage));
    return Status::Ok();
}

Status GifWriter::WriteFrame(CFrameDoc& doc, const OutputRect& rect) {
    if (!m_file.IsOpen())
        return Status(StatusCode::Refused, "the file was not started");
    if (m_file.Failed())
        return m_file.WriteStatus();
    if (!RenderOutputFrame(doc, rect) || !doc.m_pOutBits)
        return NoOutputSurface();
    const OutputPlacement placement = OutputPlacementOf(doc, rect);
    const BitmapInfo256& out = *doc.m_pOutHeader;
    GifFrame frame;
    frame.width = out.bmiHeader.biWidth;
    frame.height = out.bmiHeader.biHeight;
    // The surface's rows are stored bottom-up.
    const size_t rowBytes = size_t(DibRowBytes(frame.width, 8));
    frame.topRow = doc.m_pOutBits + size_t(frame.height - 1) * rowBytes;
    frame.stride = -ptrdiff_t(rowBytes);
    frame.left = placement.left;
    frame.top = placement.top;
    frame.localPalette = doc.m_bLocalColorTable != 0 ? out.bmiColors : nullptr;
    frame.flags = doc.m_save.nGifFlags;
    frame.interval = doc.m_save.nInterval;
    frame.transparent = doc.m_save.nTransparent;
    m_block.clear();
    if (Status status = m_encoder.PutFrame(frame, m_block); !status)
        return status;
    if (!m_file.Write(m_block.data(), m_block.size()))
        return m_file.WriteStatus();
    return Status::Ok();
}

Status GifWriter::Finish(CFrameDoc& doc) {
    ReleaseOutputSurface(doc);
    if (!m_file.IsOpen())
        return Status(StatusCode::Refused, "the file was not started");
    m_block.clear();
    GifEncoder::PutTrailer(m_block);
    (void)m_file.Write(m_block.data(), m_block.size());
    return m_file.Commit();
}
