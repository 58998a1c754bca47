#include "output/GifWriter.h"

#include "documents/GifFormat.h"
#include "output/OutputRender.h"
#include "platform/io/InputFile.h"
#include "platform/io/LittleEndian.h"

namespace {

constexpr uint8_t kGlobalTablePacked = 0xF7; // global table of 256 entries, 8-bit colour resolution

bool FitsSixteenBits(int value) {
    return value >= 0 && value <= 0xFFFF;
}
constexpr uint8_t kLocalTablePacked = 0x87;
constexpr uint8_t kNoTablePacked = 0x07;
constexpr uint8_t kMinimumCodeSize = 8;

void Put8(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(uint8_t(value));
}

void Put16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Header and logical screen descriptor.
void PutHeader(std::vector<uint8_t>& out, int width, int height, int background) {
    for (char c : {'G', 'I', 'F', '8', '9', 'a'})
        Put8(out, uint8_t(c));
    Put16(out, unsigned(width));
    Put16(out, unsigned(height));
    Put8(out, kGlobalTablePacked);
    Put8(out, unsigned(background));
    Put8(out, 0);
}

// 256 red, green, blue triples.
void PutColorTable(std::vector<uint8_t>& out, const RgbQuad* palette) {
    for (int i = 0; i < kPaletteEntries; ++i) {
        Put8(out, palette[i].rgbRed);
        Put8(out, palette[i].rgbGreen);
        Put8(out, palette[i].rgbBlue);
    }
}

// The application extension with the loop count: 0 repeats for ever, 1 plays once.
void PutLoopExtension(std::vector<uint8_t>& out, bool playOnce) {
    Put8(out, kGifExtensionIntroducer);
    Put8(out, kGifApplicationLabel);
    Put8(out, 11);
    for (char c : {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'})
        Put8(out, uint8_t(c));
    Put8(out, 3);
    Put8(out, 1);
    Put16(out, playOnce ? 1 : 0);
    Put8(out, 0);
}

// Frame flags, delay in hundredths of a second, transparent index.
void PutGraphicControl(std::vector<uint8_t>& out, const SaveSettings& save) {
    Put8(out, kGifExtensionIntroducer);
    Put8(out, kGifGraphicControlLabel);
    Put8(out, 4);
    Put8(out, unsigned(save.nGifFlags) & 0xFF);
    Put16(out, unsigned(save.nInterval / 10));
    Put8(out, unsigned(save.nTransparent));
    Put8(out, 0);
}

void PutImageDescriptor(std::vector<uint8_t>& out, int left, int top, int width, int height,
                        bool localTable) {
    Put8(out, kGifImageSeparator);
    Put16(out, unsigned(left));
    Put16(out, unsigned(top));
    Put16(out, unsigned(width));
    Put16(out, unsigned(height));
    Put8(out, localTable ? kLocalTablePacked : kNoTablePacked);
}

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

Status TooWide() {
    return Status(StatusCode::TooLarge, "the output is larger than a GIF holds (65535 pixels a side)");
}

} // namespace

Status GifWriter::StartNew(CFrameDoc& doc, const std::string& path, const OutputRect& rect) {
    if (!PrepareOutputSurface(doc, rect) || !m_encoder.Allocate())
        return Fail(doc, NoOutputSurface());
    const BitmapInfo256& out = *doc.m_pOutHeader;
    if (!FitsSixteenBits(out.bmiHeader.biWidth) || !FitsSixteenBits(out.bmiHeader.biHeight))
        return Fail(doc, TooWide());
    if (Status status = m_file.Begin(path); !status)
        return Fail(doc, std::move(status));
    m_block.clear();
    PutHeader(m_block, out.bmiHeader.biWidth, out.bmiHeader.biHeight, doc.m_save.nBackground);
    PutColorTable(m_block, out.bmiColors);
    PutLoopExtension(m_block, doc.m_save.bNoLoop != 0);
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
    const int width = out.bmiHeader.biWidth;
    const int height = out.bmiHeader.biHeight;
    // The image descriptor holds 16-bit fields: a frame scaled beyond them cannot be written.
    if (!FitsSixteenBits(placement.left) || !FitsSixteenBits(placement.top) || !FitsSixteenBits(width) ||
        !FitsSixteenBits(height))
        return TooWide();
    const bool localTable = doc.m_bLocalColorTable != 0;

    m_block.clear();
    PutGraphicControl(m_block, doc.m_save);
    PutImageDescriptor(m_block, placement.left, placement.top, width, height, localTable);
    if (localTable)
        PutColorTable(m_block, out.bmiColors);
    Put8(m_block, kMinimumCodeSize);
    const size_t rowBytes = size_t(DibRowBytes(width, 8));
    const uint8_t* topRow = doc.m_pOutBits + size_t(height - 1) * rowBytes;
    m_encoder.Encode(topRow, -ptrdiff_t(rowBytes), width, height, m_block);
    Put8(m_block, 0);
    if (!m_file.Write(m_block.data(), m_block.size()))
        return m_file.WriteStatus();
    return Status::Ok();
}

Status GifWriter::Finish(CFrameDoc& doc) {
    ReleaseOutputSurface(doc);
    if (!m_file.IsOpen())
        return Status(StatusCode::Refused, "the file was not started");
    const uint8_t trailer = kGifTrailer;
    (void)m_file.Write(&trailer, 1);
    return m_file.Commit();
}
