#pragma once

// A document whose frames are pictures held in memory, for the output tests: it behaves as a BMP
// document does (its picture fills the output, 8-bit pictures bring their own palette) without a file.

#include "documents/FrameDoc.h"
#include "documents/Palette.h"

#include "TestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace output_test {

struct Picture {
    BitmapInfo256 info{};
    std::vector<uint8_t> bits;

    // A picture of any depth; `color` gives each pixel from the top-left (indices for 8 bits or fewer).
    static Picture Make(int width, int height, int bitCount, const std::function<uint32_t(int, int)>& color,
                        const std::function<RgbQuad(int)>& entry = nullptr) {
        Picture p;
        p.info.bmiHeader.biWidth = width;
        p.info.bmiHeader.biHeight = height;
        p.info.bmiHeader.biBitCount = uint16_t(bitCount);
        p.info.bmiHeader.biXPelsPerMeter = 2835;
        p.info.bmiHeader.biYPelsPerMeter = 2835;
        (void)ComputeSizeImage(p.info.bmiHeader);
        for (int i = 0; i < kPaletteEntries && entry; ++i)
            p.info.bmiColors[i] = entry(i);
        p.bits.assign(p.info.bmiHeader.biSizeImage, 0);
        const size_t rowBytes = size_t(DibRowBytes(width, bitCount));
        for (int y = 0; y < height; ++y) {
            uint8_t* row = p.bits.data() + size_t(height - 1 - y) * rowBytes;
            for (int x = 0; x < width; ++x) {
                const uint32_t v = color(x, y);
                switch (bitCount) {
                case 1:
                    row[x / 8] = uint8_t(row[x / 8] | ((v & 1) << (7 - x % 8)));
                    break;
                case 4:
                    row[x / 2] = uint8_t(row[x / 2] | ((v & 15) << (x % 2 ? 0 : 4)));
                    break;
                case 8:
                    row[x] = uint8_t(v);
                    break;
                default: // 24: v is 0xRRGGBB
                    row[3 * x] = uint8_t(v);
                    row[3 * x + 1] = uint8_t(v >> 8);
                    row[3 * x + 2] = uint8_t(v >> 16);
                    break;
                }
            }
        }
        return p;
    }
    // The colour of a pixel from the top-left, 0xRRGGBB.
    uint32_t ColorAt(int x, int y) const {
        const ColorRef c = GetPixel(DibSource::FromBlock(&info, bits.data()), x, y);
        return (uint32_t(RedOf(c)) << 16) | (uint32_t(GreenOf(c)) << 8) | BlueOf(c);
    }
};

class MemoryDoc : public CFrameDoc {
public:
    MemoryDoc() : CFrameDoc(m_environment) {}
    ~MemoryDoc() override { CloseCommon(false); }
    // Its pictures fill the output, as a BMP document's does.
    DocumentKind Kind() const override { return DocumentKind::Bmp; }

    // Opens on the pictures, frame 0 current.
    bool Open(std::vector<Picture> frames) {
        m_frames = std::move(frames);
        ResetState();
        if (!ReadStructure({}))
            return false;
        m_nFrameCount = int32_t(m_frames.size());
        m_nCurFrame = 0;
        return LoadFrame().IsOk();
    }

    Status ReadStructure(const std::string&) override {
        size_t largest = 0;
        for (const Picture& p : m_frames)
            largest = std::max(largest, p.bits.size());
        m_image.hHeader = BlockAlloc(kHeaderBlockSize);
        m_image.hBits = BlockAlloc(largest);
        if (!m_image.hHeader || !m_image.hBits || !AllocateWorkHeaders())
            return NoMemoryStatus();
        const BitmapInfo256& first = m_frames.front().info;
        if (first.bmiHeader.biBitCount <= 8)
            std::memcpy(m_outputPalette, first.bmiColors, sizeof(Palette));
        else
            BuildStandardPalette(m_outputPalette);
        std::memcpy(m_pOutHeader->bmiColors, m_outputPalette, sizeof(Palette));
        return Status::Ok();
    }

    Status LoadFrame(const std::string& = {}) override {
        ++loads;
        if (m_nCurFrame < 0 || size_t(m_nCurFrame) >= m_frames.size())
            return Status(StatusCode::Refused, "no such frame");
        BlockLocker<BitmapInfo256> header(m_image.hHeader);
        BlockLocker<uint8_t> bits(m_image.hBits);
        const Picture& p = m_frames[size_t(m_nCurFrame)];
        *header.get() = p.info;
        std::memcpy(bits.get(), p.bits.data(), p.bits.size());
        return Status::Ok();
    }

    int loads = 0;

private:
    AppCounters m_counters;
    testing_support::RecordingPrompt m_prompt;
    DocumentEnvironment m_environment{m_counters, m_prompt};
    std::vector<Picture> m_frames;
};

} // namespace output_test
