// The GIF LZW encoder on arbitrary pixels, checked by decoding what it wrote: the sub-blocks must
// be well formed and give back every pixel.

#include "FuzzSupport.h"
#include "documents/GifLzwDecoder.h"
#include "output/LzwEncoder.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The data bytes of sub-blocks, each with its length byte in front.
class SubBlockSource : public GifDataSource {
public:
    explicit SubBlockSource(const std::vector<uint8_t>& blocks) : m_blocks(blocks) {}
    size_t ReadData(uint8_t* buffer, size_t capacity) override {
        size_t copied = 0;
        while (copied < capacity) {
            if (m_left == 0) {
                if (m_at >= m_blocks.size() || m_blocks[m_at] == 0)
                    break;
                m_left = m_blocks[m_at++];
                if (m_at + m_left > m_blocks.size())
                    __builtin_trap(); // a sub-block longer than the data
            }
            const size_t n = std::min(capacity - copied, m_left);
            std::memcpy(buffer + copied, m_blocks.data() + m_at, n);
            m_at += n;
            m_left -= n;
            copied += n;
        }
        return copied;
    }

private:
    const std::vector<uint8_t>& m_blocks;
    size_t m_at = 0;
    size_t m_left = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOptions options(data, size, 3);
    const int width = 1 + (options.Next() | options.Next() << 8) % 512;
    const uint8_t shape = options.Next();
    if (size == 0)
        return 0;
    // Few distinct values make long strings and table resets; a run mode repeats the input.
    const int height = int((size + size_t(width) - 1) / size_t(width)) * (shape & 0x80 ? 8 : 1);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t v = data[i % size];
        pixels[i] = (shape & 0x40) ? uint8_t(v % (1 + shape % 8)) : v;
    }
    static LzwEncoder encoder;
    if (!encoder.IsAllocated() && !encoder.Allocate())
        return 0;
    std::vector<uint8_t> blocks;
    // Bottom-up rows: the top row is the last one in memory, as the writer hands them over.
    const uint8_t* topRow = pixels.data() + size_t(height - 1) * size_t(width);
    if (!encoder.Encode(topRow, -ptrdiff_t(width), width, height, blocks))
        return 0;
    blocks.push_back(0);

    std::vector<uint8_t> decoded(pixels.size(), 0xA5);
    GifPixelTarget target;
    target.bits = decoded.data();
    target.rowBytes = size_t(width);
    target.width = width;
    target.height = height;
    SubBlockSource source(blocks);
    static GifLzwDecoder decoder;
    if (!decoder.Decode(8, source, target) || decoded != pixels)
        __builtin_trap();
    return 0;
}
