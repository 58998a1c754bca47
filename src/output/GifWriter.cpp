#include "output/GifWriter.h"

#include "output/GifComposer.h"
#include "output/OutputRender.h"
#include "output/QualitySave.h"
#include "platform/host/Prompt.h"
#include "platform/io/InputFile.h"
#include "platform/io/LittleEndian.h"

#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 13;
constexpr size_t kColorTableBytes = 3 * kPaletteEntries;
constexpr uint8_t kGlobalTablePacked = 0xF7; // global table of 256 entries, 8-bit colour resolution

bool FitsSixteenBits(int value) {
    return value >= 0 && value <= 0xFFFF;
}
constexpr uint8_t kLocalTablePacked = 0x87;
constexpr uint8_t kNoTablePacked = 0x07;
constexpr uint8_t kMinimumCodeSize = 8;
constexpr uint8_t kTrailer = 0x3B;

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
    Put8(out, 0x21);
    Put8(out, 0xFF);
    Put8(out, 11);
    for (char c : {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'})
        Put8(out, uint8_t(c));
    Put8(out, 3);
    Put8(out, 1);
    Put16(out, playOnce ? 1 : 0);
    Put8(out, 0);
}

// Frame flags, delay in hundredths of a second, transparent index.
void PutGraphicControl(std::vector<uint8_t>& out, const SaveSettings& save, unsigned flags,
                       unsigned transparent) {
    Put8(out, 0x21);
    Put8(out, 0xF9);
    Put8(out, 4);
    Put8(out, flags & 0xFF);
    Put16(out, unsigned(save.nInterval / 10));
    Put8(out, transparent);
    Put8(out, 0);
}

void PutGraphicControl(std::vector<uint8_t>& out, const SaveSettings& save) {
    PutGraphicControl(out, save, unsigned(save.nGifFlags), unsigned(save.nTransparent));
}

// Optimised frames are drawn over what the frames before left: with restore-background or
// restore-previous disposal a frame would take its changes away again, so only saves without
// disposal or with "do not dispose" are optimised.
bool CanOptimize(const SaveSettings& save) {
    const int32_t disposal = save.nGifFlags & GIF_FLAG_DISPOSAL_MASK;
    return save.bOptimize != 0 && (disposal == 0 || disposal == (1 << 2));
}

void PutImageDescriptor(std::vector<uint8_t>& out, int left, int top, int width, int height,
                        bool localTable) {
    Put8(out, 0x2C);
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

bool GifWriter::Fail(CFrameDoc& doc) {
    Discard(doc);
    return false;
}

void GifWriter::Discard(CFrameDoc& doc) {
    m_pool.reset();
    ReleaseOutputSurface(doc);
    m_file.Abort();
}

void GifWriter::StartOptions(CFrameDoc& doc, int screenWidth, int screenHeight) {
    m_ditherer.Reset();
    m_screen.reset();
    std::memcpy(m_savePalette, doc.m_outputPalette, sizeof(Palette));
    if (CanOptimize(doc.m_save))
        m_screen = std::make_unique<ComposedScreen>(screenWidth, screenHeight);
}

void GifWriter::StartPool() {
    m_pool.reset();
    // Optimised frames depend on the ones before them and are written as they come.
    const int threads = GifSaveThreads();
    if (threads <= 1 || m_screen)
        return;
    m_pool = std::make_unique<GifFramePool>();
    // Without its threads the save goes on with one.
    if (!m_pool->Start(threads, [this](const std::vector<uint8_t>& block) {
            return m_file.Write(block.data(), block.size());
        }))
        m_pool.reset();
}

bool GifWriter::StartNew(CFrameDoc& doc, const std::string& path, const OutputRect& rect) {
    if (!BuildSavePalette(doc, rect) || !PrepareOutputSurface(doc, rect) || !m_encoder.Allocate())
        return Fail(doc);
    const BitmapInfo256& out = *doc.m_pOutHeader;
    if (!FitsSixteenBits(out.bmiHeader.biWidth) || !FitsSixteenBits(out.bmiHeader.biHeight) ||
        !m_file.Begin(path))
        return Fail(doc);
    StartOptions(doc, out.bmiHeader.biWidth, out.bmiHeader.biHeight);
    m_block.clear();
    PutHeader(m_block, out.bmiHeader.biWidth, out.bmiHeader.biHeight, doc.m_save.nBackground);
    PutColorTable(m_block, out.bmiColors);
    PutLoopExtension(m_block, doc.m_save.bNoLoop != 0);
    doc.m_bLocalColorTable = 0;
    if (!m_file.Write(m_block.data(), m_block.size()))
        return Fail(doc);
    StartPool();
    return true;
}

bool GifWriter::StartAppend(CFrameDoc& doc, const std::string& path, const OutputRect& rect, Prompt& prompt) {
    if (!BuildSavePalette(doc, rect) || !PrepareOutputSurface(doc, rect) || !m_encoder.Allocate())
        return Fail(doc);
    // A file too short to hold a header and a global colour table cannot be continued either.
    uint8_t header[kHeaderBytes + kColorTableBytes];
    InputFile existing;
    if (!existing.Open(path) || !existing.ReadExact(header, sizeof header)) {
        (void)prompt.MessageBox(kAppendOpenFailedMessage, PromptButtons::Ok, PromptIcon::Exclamation);
        return Fail(doc);
    }
    const BitmapInfo256& out = *doc.m_pOutHeader;
    if (uint32_t(out.bmiHeader.biWidth) > GetLE16(header + 6) ||
        uint32_t(out.bmiHeader.biHeight) > GetLE16(header + 8)) {
        (void)prompt.MessageBox(kScreenTooSmallMessage, PromptButtons::Ok, PromptIcon::Exclamation);
        return Fail(doc);
    }
    doc.m_bLocalColorTable = SameColors(header + kHeaderBytes, out.bmiColors) ? 0 : 1;
    // The first frame added is compared with the file's last as a decoder shows it.
    StartOptions(doc, GetLE16(header + 6), GetLE16(header + 8));
    if (m_screen && !ComposeGifFile(path, *m_screen))
        m_screen = std::make_unique<ComposedScreen>(GetLE16(header + 6), GetLE16(header + 8));
    const uint64_t size = existing.Size();
    existing.Close();
    // The first frame goes over the old trailer byte.
    if (!m_file.Begin(path, true) || !m_file.Seek(size - 1)) {
        (void)prompt.MessageBox(kAppendOpenFailedMessage, PromptButtons::Ok, PromptIcon::Exclamation);
        return Fail(doc);
    }
    StartPool();
    return true;
}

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

bool GifWriter::WriteFrame(CFrameDoc& doc, const OutputRect& rect) {
    if (!m_file.IsOpen() || m_file.Failed())
        return false;
    const bool framePalette = ChooseFramePalette(doc, rect);
    const bool rendered = RenderOutputFrame(doc, rect, &m_ditherer);
    // The next frame starts from the save's palette again.
    if (framePalette)
        std::memcpy(doc.m_outputPalette, m_savePalette, sizeof(Palette));
    if (!rendered || !doc.m_pOutBits)
        return false;
    const OutputPlacement placement = OutputPlacementOf(doc, rect);
    const BitmapInfo256& out = *doc.m_pOutHeader;
    const int width = out.bmiHeader.biWidth;
    const int height = out.bmiHeader.biHeight;
    // The image descriptor holds 16-bit fields: a frame scaled beyond them cannot be written.
    if (!FitsSixteenBits(placement.left) || !FitsSixteenBits(placement.top) || !FitsSixteenBits(width) ||
        !FitsSixteenBits(height))
        return false;
    const bool localTable = doc.m_bLocalColorTable != 0 || framePalette;

    m_block.clear();
    if (m_screen) {
        PutOptimizedFrame(doc, placement, localTable);
        return m_file.Write(m_block.data(), m_block.size());
    }
    PutGraphicControl(m_block, doc.m_save);
    PutImageDescriptor(m_block, placement.left, placement.top, width, height, localTable);
    if (localTable)
        PutColorTable(m_block, out.bmiColors);
    Put8(m_block, kMinimumCodeSize);
    const size_t rowBytes = size_t(DibRowBytes(width, 8));
    const uint8_t* topRow = doc.m_pOutBits + size_t(height - 1) * rowBytes;
    if (m_pool) {
        // The indices, top row first, go with the frame: the surface is drawn over by the next one.
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels.data() + size_t(y) * size_t(width),
                        topRow - ptrdiff_t(y) * ptrdiff_t(rowBytes), size_t(width));
        return m_pool->Submit(std::move(m_block), std::move(pixels), width, height);
    }
    m_encoder.Encode(topRow, -ptrdiff_t(rowBytes), width, height, m_block);
    Put8(m_block, 0);
    return m_file.Write(m_block.data(), m_block.size());
}

void GifWriter::PutOptimizedFrame(CFrameDoc& doc, const OutputPlacement& placement, bool localTable) {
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
    const OptimizedFrame cut = OptimizeFrame(*m_screen, frame);
    m_screen->Draw(frame);

    // The frame's own pixels or the masked ones, whichever codes smaller. Both are coded only when
    // it is in doubt: with hardly any pixel unchanged masking cannot gain, and with most of them
    // unchanged it always does.
    const size_t area = cut.pixels.size();
    const bool tryMasked = !cut.masked.empty() && cut.unchanged * 32 >= area;
    const bool tryPlain = !cut.pixels.empty() && (!tryMasked || cut.unchanged * 4 <= area * 3);
    const unsigned kept = unsigned(save.nGifFlags) & ~unsigned(GIF_FLAG_DISPOSAL_MASK | GIF_FLAG_TRANSPARENT);
    const unsigned doNotDispose = 1u << 2;
    bool masked = !tryPlain;
    if (tryPlain)
        m_encoder.Encode(cut.pixels.data(), cut.width, cut.width, cut.height, m_block);
    if (tryMasked) {
        m_candidate.clear();
        m_encoder.Encode(cut.masked.data(), cut.width, cut.width, cut.height, m_candidate);
        masked = masked || m_candidate.size() < m_block.size();
    }
    if (masked)
        m_block.swap(m_candidate);
    m_candidate.swap(m_block);
    m_block.clear();
    const int transparent = masked ? cut.maskIndex : frame.transparent;
    PutGraphicControl(m_block, save,
                      kept | doNotDispose | (transparent >= 0 ? unsigned(GIF_FLAG_TRANSPARENT) : 0u),
                      transparent >= 0 ? unsigned(transparent) : unsigned(save.nTransparent & 0xFF));
    PutImageDescriptor(m_block, cut.left, cut.top, cut.width, cut.height, localTable);
    if (localTable)
        PutColorTable(m_block, out.bmiColors);
    Put8(m_block, kMinimumCodeSize);
    m_block.insert(m_block.end(), m_candidate.begin(), m_candidate.end());
    Put8(m_block, 0);
}

bool GifWriter::Finish(CFrameDoc& doc) {
    ReleaseOutputSurface(doc);
    if (!m_file.IsOpen())
        return false;
    if (m_pool) {
        const bool drained = m_pool->Drain();
        m_pool.reset();
        if (!drained) {
            m_file.Abort();
            return false;
        }
    }
    const uint8_t trailer = kTrailer;
    const bool written = m_file.Write(&trailer, 1);
    return m_file.Commit() && written;
}
