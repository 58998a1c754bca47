/*
 * Reads a GIF block by block and leaves on the caller's screen the picture that stands after its
 * last frame. Between blocks it keeps the global table, the method and transparent index of the
 * latest graphic control block, and the disposal still owed for the frame before. An image is
 * first decoded in full into a buffer; then the owed disposal is carried out, the new one noted,
 * and the image drawn. The trailer ends the loop, and the last disposal follows.
 */
#include "output/GifComposer.h"

#include "documents/GifFileReader.h"
#include "platform/io/LittleEndian.h"

#include <memory>
#include <vector>

namespace {

// This is 67,108,864 pixels, the area of 8192 by 8192; two 16-bit sides could otherwise ask for
// nearly 4 GiB.
constexpr uint64_t kMaxFramePixels = uint64_t(1) << 26;

// The low three bits of packed give the size: 7 means 1 << 8 = 256 entries, 0 means 2. Entries
// past the size stay black, so a pixel index beyond a short table still finds a colour.
bool ReadTable(GifFileReader& reader, unsigned packed, std::vector<RgbQuad>& table) {
    table.assign(256, RgbQuad{});
    const int entries = 1 << ((packed & 7) + 1);
    uint8_t rgb[3 * 256];
    if (!reader.Read(rgb, 3 * size_t(entries)))
        return false;
    for (int i = 0; i < entries; ++i)
        table[size_t(i)] = RgbQuad{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    return true;
}

struct Disposal {
    int method = 0;
    int left = 0, top = 0, width = 0, height = 0;
    std::unique_ptr<ComposedScreen> saved; // the screen before the frame, for method 3
};

// Methods other than 2 and 3 leave the frame standing. For method 3 a saved value of 0 goes back
// as undrawn, not as black, which is 0x01000000.
void Dispose(const Disposal& d, ComposedScreen& screen) {
    if (d.method != 2 && !(d.method == 3 && d.saved))
        return;
    for (int y = std::max(d.top, 0); y < std::min(d.top + d.height, screen.Height()); ++y)
        for (int x = std::max(d.left, 0); x < std::min(d.left + d.width, screen.Width()); ++x) {
            if (d.method == 2) {
                screen.Set(x, y, false, 0, 0, 0);
            } else {
                const uint32_t c = d.saved->At(x, y);
                screen.Set(x, y, c != 0, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
            }
        }
}

} // namespace

bool ComposeGifFile(const std::string& path, ComposedScreen& screen) {
    auto reader = std::make_unique<GifFileReader>();
    uint8_t header[13];
    if (!reader->Open(path) || !reader->Read(header, sizeof header) || header[0] != 'G' || header[1] != 'I' ||
        header[2] != 'F')
        return false;
    std::vector<RgbQuad> global(256), local;
    if ((header[10] & 0x80) && !ReadTable(*reader, header[10], global))
        return false;
    auto decoder = std::make_unique<GifLzwDecoder>();
    Disposal pending;
    int method = 0, transparent = -1;
    std::vector<uint8_t> bits;
    for (;;) {
        uint8_t introducer = 0;
        if (!reader->ReadByte(introducer))
            return false;
        if (introducer == 0x3B)
            break;
        if (introducer == 0x21) {
            uint8_t label = 0, size = 0;
            if (!reader->ReadByte(label))
                return false;
            if (label == 0xF9) {
                uint8_t control[4];
                if (!reader->ReadByte(size) || size < 4 || !reader->Read(control, 4))
                    return false;
                reader->Skip(size - 4u);
                method = (control[0] >> 2) & 7;
                transparent = (control[0] & 1) ? control[3] : -1;
            }
            if (!reader->SkipSubBlocks())
                return false;
            continue;
        }
        if (introducer != 0x2C)
            return false;
        uint8_t descriptor[9];
        if (!reader->Read(descriptor, sizeof descriptor))
            return false;
        const int left = GetLE16(descriptor), top = GetLE16(descriptor + 2);
        const int width = GetLE16(descriptor + 4), height = GetLE16(descriptor + 6);
        const bool hasLocal = (descriptor[8] & 0x80) != 0;
        if (hasLocal && !ReadTable(*reader, descriptor[8], local))
            return false;
        uint8_t minCode = 0;
        if (!reader->ReadByte(minCode) || uint64_t(width) * uint64_t(height) > kMaxFramePixels)
            return false;
        // The data is walked again from here by its sub-block lengths, so the next block is found
        // wherever the decoder stopped, and also when an empty frame was not decoded.
        const uint64_t dataStart = reader->Position();
        bits.assign(size_t(width) * size_t(height), 0);
        GifSubBlockSource source(*reader);
        const GifPixelTarget target{bits.data(), size_t(width), width, height, (descriptor[8] & 0x40) != 0};
        if (width > 0 && height > 0 && !decoder->Decode(minCode, source, target))
            return false;
        reader->SeekTo(dataStart);
        if (!reader->SkipSubBlocks())
            return false;

        // The order matters: the copy for method 3 must show the screen after the earlier frame's
        // disposal and before this frame is drawn.
        Dispose(pending, screen);
        pending = Disposal{method, left, top, width, height, nullptr};
        if (method == 3)
            pending.saved = std::make_unique<ComposedScreen>(screen);
        if (width > 0 && height > 0)
            screen.Draw(IndexedFrame{left, top, width, height,
                                     bits.data() + size_t(height - 1) * size_t(width), -ptrdiff_t(width),
                                     hasLocal ? local.data() : global.data(), transparent});
        // A graphic control block counts for the one image after it.
        method = 0;
        transparent = -1;
    }
    Dispose(pending, screen);
    return true;
}
