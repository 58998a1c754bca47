// The choice coding of optimised frames: codes of any minimum size, a choice of two indices per
// pixel, and full tables kept while they code well, read back by our own reading of the codes and
// by giflib.

#include "output/GifEncoder.h"
#include "output/LzwEncoder.h"

#include "GiflibFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using testing_support::ReadWithGiflib;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The codes read as a GIF decoder reads them, with minimum code size `minCodeSize`: entries are added
// up to 4096 and then no more until a clear code; the pixels decoded, and how many clear codes came.
struct Decoded {
    std::vector<uint8_t> pixels;
    int clears = 0;
    bool ended = false;
    bool valid = true;
};

Decoded Decode(const std::vector<uint8_t>& blocks, int minCodeSize) {
    std::vector<uint8_t> data;
    for (size_t at = 0; at < blocks.size(); at += 1 + blocks[at])
        data.insert(data.end(), blocks.begin() + long(at) + 1, blocks.begin() + long(at) + 1 + blocks[at]);
    const uint32_t clear = 1u << minCodeSize, end = clear + 1;
    std::vector<std::vector<uint8_t>> table;
    auto reset = [&] {
        table.assign(clear + 2, {});
        for (uint32_t i = 0; i < clear; ++i)
            table[i] = {uint8_t(i)};
    };
    reset();
    Decoded out;
    int width = minCodeSize + 1;
    std::vector<uint8_t> previous;
    size_t bit = 0;
    while (bit + size_t(width) <= data.size() * 8) {
        uint32_t code = 0;
        for (int b = 0; b < width; ++b, ++bit)
            code |= uint32_t((data[bit / 8] >> (bit % 8)) & 1) << b;
        if (code == clear) {
            ++out.clears;
            reset();
            width = minCodeSize + 1;
            previous.clear();
            continue;
        }
        if (code == end) {
            out.ended = true;
            return out;
        }
        std::vector<uint8_t> s;
        if (code < table.size() && code != clear + 1 && (code < clear || !table[code].empty())) {
            s = table[code];
        } else if (code == table.size() && !previous.empty()) {
            s = previous;
            s.push_back(previous[0]);
        } else {
            out.valid = false;
            return out;
        }
        if (!previous.empty() && table.size() < 4096) {
            std::vector<uint8_t> entry = previous;
            entry.push_back(s[0]);
            table.push_back(entry);
            if (table.size() == (size_t(1) << width) && width < 12)
                ++width;
        }
        out.pixels.insert(out.pixels.end(), s.begin(), s.end());
        previous = s;
    }
    return out;
}

// Every pixel decoded is one of its two choices and below the roots.
void ExpectChoices(const Decoded& d, const std::vector<uint8_t>& first, const std::vector<uint8_t>& second,
                   int minCodeSize) {
    ASSERT_TRUE(d.valid && d.ended);
    ASSERT_EQ(d.pixels.size(), first.size());
    size_t wrong = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        const uint8_t p = d.pixels[i];
        wrong += (p != first[i] && p != second[i]) || p >= (1u << minCodeSize);
    }
    EXPECT_EQ(wrong, 0u);
}

std::vector<uint8_t> Random(size_t count, int values, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(count);
    for (auto& p : v)
        p = uint8_t(random() % unsigned(values));
    return v;
}

TEST(LzwChoice, DecodesToAChoiceOfEveryPixelAtEveryCodeSize) {
    // Smooth rows, noise and long runs, where some pixels may also be written as the mask: each
    // decodes, at each code size, to a choice of each pixel, through the tables filling and clearing.
    std::mt19937 random(5);
    LzwEncoder encoder;
    ASSERT_TRUE(encoder.Allocate());
    for (int minCodeSize : {2, 3, 5, 8}) {
        const int values = 1 << minCodeSize;
        for (int kind = 0; kind < 3; ++kind) {
            const size_t count = 60000;
            std::vector<uint8_t> first(count), second(count);
            for (size_t i = 0; i < count; ++i) {
                const uint8_t own = kind == 0   ? uint8_t((i / 7 + i / 640) % size_t(values))
                                    : kind == 1 ? uint8_t(random() % unsigned(values))
                                                : uint8_t((i / 3000) % size_t(values));
                const bool masked = (random() % 4) != 0;
                first[i] = own;
                second[i] = masked ? uint8_t(values - 1) : own;
            }
            std::vector<uint8_t> out;
            ASSERT_TRUE(encoder.EncodeChoice(first.data(), second.data(), count, minCodeSize, out));
            ExpectChoices(Decode(out, minCodeSize), first, second, minCodeSize);
            // Without a choice the stream decodes to the pixels themselves.
            out.clear();
            ASSERT_TRUE(encoder.EncodeChoice(first.data(), first.data(), count, minCodeSize, out));
            EXPECT_EQ(Decode(out, minCodeSize).pixels, first) << minCodeSize << ", kind " << kind;
        }
    }
    // An index beyond the roots is never taken: its pixel is written as the other choice.
    std::vector<uint8_t> high = Random(5000, 252, 1);
    for (auto& v : high)
        v = uint8_t(v + 4);
    const std::vector<uint8_t> low = Random(5000, 4, 2);
    std::vector<uint8_t> out;
    ASSERT_TRUE(encoder.EncodeChoice(high.data(), low.data(), high.size(), 2, out));
    EXPECT_EQ(Decode(out, 2).pixels, low);
}

TEST(LzwChoice, TakesTheChoiceThatContinuesTheString) {
    // Noise that may everywhere be written as the mask, which is preferred, codes as small as the
    // mask alone; where only every other pixel may, the stream is still far smaller than the noise.
    LzwEncoder encoder;
    ASSERT_TRUE(encoder.Allocate());
    const size_t count = 20000;
    const std::vector<uint8_t> noise = Random(count, 200, 3), mask(count, 200);
    std::vector<uint8_t> alone, chosen, plain;
    ASSERT_TRUE(encoder.EncodeChoice(mask.data(), mask.data(), count, 8, alone));
    ASSERT_TRUE(encoder.EncodeChoice(mask.data(), noise.data(), count, 8, chosen));
    ASSERT_TRUE(encoder.EncodeChoice(noise.data(), noise.data(), count, 8, plain));
    EXPECT_EQ(chosen.size(), alone.size());
    ExpectChoices(Decode(chosen, 8), mask, noise, 8);
    std::vector<uint8_t> half = noise;
    for (size_t i = 0; i < count; i += 2)
        half[i] = 200;
    chosen.clear();
    ASSERT_TRUE(encoder.EncodeChoice(half.data(), noise.data(), count, 8, chosen));
    ExpectChoices(Decode(chosen, 8), half, noise, 8);
    EXPECT_LT(chosen.size() * 10, plain.size() * 7) << chosen.size() << " against " << plain.size();
    // Where the other choice continues a string and the preferred one does not, the other is taken:
    // a run of the mask, then pixels that may be the mask but prefer noise.
    std::vector<uint8_t> runThenNoise = mask;
    for (size_t i = count / 2; i < count; ++i)
        runThenNoise[i] = noise[i];
    std::vector<uint8_t> mixed;
    ASSERT_TRUE(encoder.EncodeChoice(runThenNoise.data(), mask.data(), count, 8, mixed));
    ExpectChoices(Decode(mixed, 8), runThenNoise, mask, 8);
    EXPECT_LT(mixed.size() * 4, plain.size()) << mixed.size() << " against " << plain.size();
}

TEST(LzwChoice, KeepsAFullTableWhileItCodesWellAndClearsItWhenItDoesNot) {
    LzwEncoder encoder;
    ASSERT_TRUE(encoder.Allocate());
    // A block of noise repeated: the strings of the full table keep matching, so it is never cleared,
    // and the stream is far smaller than with a table cleared as it fills.
    const std::vector<uint8_t> block = Random(1000, 256, 4);
    std::vector<uint8_t> repeated;
    for (int i = 0; i < 100; ++i)
        repeated.insert(repeated.end(), block.begin(), block.end());
    std::vector<uint8_t> kept, cleared;
    ASSERT_TRUE(encoder.EncodeChoice(repeated.data(), repeated.data(), repeated.size(), 8, kept));
    const Decoded d = Decode(kept, 8);
    EXPECT_EQ(d.pixels, repeated);
    EXPECT_EQ(d.clears, 1) << "only the first clear code";
    ASSERT_TRUE(
        encoder.Encode(repeated.data(), ptrdiff_t(repeated.size()), int(repeated.size()), 1, cleared));
    EXPECT_LT(kept.size() * 10, cleared.size() * 7) << kept.size() << " against " << cleared.size();
    // Then other noise follows, which the full table codes badly: it is cleared again.
    std::vector<uint8_t> changing = repeated;
    const std::vector<uint8_t> other = Random(60000, 256, 6);
    changing.insert(changing.end(), other.begin(), other.end());
    kept.clear();
    ASSERT_TRUE(encoder.EncodeChoice(changing.data(), changing.data(), changing.size(), 8, kept));
    const Decoded e = Decode(kept, 8);
    EXPECT_EQ(e.pixels, changing);
    EXPECT_GT(e.clears, 1);
}

TEST(LzwChoice, GiflibReadsChoiceFramesOfEveryCodeSize) {
    // Frames large enough to fill their tables, at small code sizes and with choices: giflib decodes
    // each to one of the choices of every pixel.
    std::vector<RgbQuad> palette(kPaletteEntries);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(GifEncoder::PutStart(GifScreen{300, 200, 0, palette.data(), false}, bytes));
    GifEncoder encoder;
    ASSERT_TRUE(encoder.Allocate());
    struct Case {
        int minCodeSize;
        std::vector<uint8_t> first, second;
    };
    std::vector<Case> cases;
    std::mt19937 random(9);
    for (int minCodeSize : {2, 4, 6, 8}) {
        Case c{minCodeSize, Random(300 * 200, 1 << minCodeSize, unsigned(minCodeSize)), {}};
        c.second = c.first;
        for (size_t i = 0; i < c.second.size(); ++i) {
            if (random() % 3 == 0)
                c.second[i] = uint8_t((1 << minCodeSize) - 1);
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        GifFrame frame;
        frame.topRow = c.first.data();
        frame.stride = 300;
        frame.width = 300;
        frame.height = 200;
        ASSERT_TRUE(encoder.PutChoiceFrame(frame, c.second.data(), c.minCodeSize, bytes));
    }
    GifEncoder::PutTrailer(bytes);
    TempDir dir;
    const std::string path = dir.File("choice.gif");
    WriteFileBytes(path, bytes);
    const auto gif = ReadWithGiflib(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), cases.size());
    for (size_t f = 0; f < cases.size(); ++f) {
        const auto& pixels = gif.frames[f].pixels;
        ASSERT_EQ(pixels.size(), cases[f].first.size());
        size_t wrong = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            wrong += pixels[i] != cases[f].first[i] && pixels[i] != cases[f].second[i];
        EXPECT_EQ(wrong, 0u) << "code size " << cases[f].minCodeSize;
    }
}

// A grey ramp: index i is (i, i, i), so that indices k apart lie k * sqrt(3) apart.
std::vector<RgbQuad> GreyRamp() {
    std::vector<RgbQuad> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[size_t(i)] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return colors;
}

// A smooth picture with a little noise, its values below `values`.
std::vector<uint8_t> NoisyRamp(int width, int height, int values, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int value = (x + y) * values / (width + height) + int(random() % 5) - 2;
            v[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::clamp(value, 0, values - 1));
        }
    return v;
}

TEST(LzwLossy, DecodedColoursStayWithinTheBoundAndTheStreamShrinks) {
    // At every code size, each decoded pixel's colour lies within the bound of its own index's, the
    // index is below the roots, and a wider bound gives a smaller stream than the lossless one.
    const std::vector<RgbQuad> colors = GreyRamp();
    LzwEncoder encoder;
    ASSERT_TRUE(encoder.Allocate());
    for (int minCodeSize : {3, 8}) {
        const int values = 1 << minCodeSize;
        const std::vector<uint8_t> pixels = NoisyRamp(320, 200, values, 7);
        std::vector<uint8_t> lossless;
        ASSERT_TRUE(encoder.EncodeChoice(pixels.data(), pixels.data(), pixels.size(), minCodeSize, lossless));
        size_t previous = lossless.size();
        for (int bound : {1, 2, 4, 9, 40}) {
            const LzwLossy lossy{colors.data(), bound, -1};
            std::vector<uint8_t> out;
            ASSERT_TRUE(
                encoder.EncodeChoice(pixels.data(), pixels.data(), pixels.size(), minCodeSize, out, &lossy));
            const Decoded d = Decode(out, minCodeSize);
            ASSERT_TRUE(d.valid && d.ended);
            ASSERT_EQ(d.pixels.size(), pixels.size());
            size_t far = 0, changed = 0;
            for (size_t i = 0; i < pixels.size(); ++i) {
                const int k = int(d.pixels[i]) - int(pixels[i]);
                far += 3 * k * k > bound * bound || d.pixels[i] >= values;
                changed += k != 0;
            }
            EXPECT_EQ(far, 0u) << minCodeSize << ", bound " << bound;
            // Below sqrt(3) no other index is near enough: the stream is the lossless one.
            if (bound == 1) {
                EXPECT_EQ(out, lossless) << minCodeSize;
            } else {
                EXPECT_GT(changed, 0u) << minCodeSize << ", bound " << bound;
                EXPECT_LT(out.size(), previous) << minCodeSize << ", bound " << bound;
            }
            previous = out.size();
        }
        EXPECT_LT(previous * 2, lossless.size()) << minCodeSize;
    }
}

TEST(LzwLossy, TheTransparentIndexStandsOnlyForItself) {
    // Noise over a few values of which one is transparent, its colour that of a value in use, and
    // pixels that may also be written as the transparent one: a pixel decodes as transparent only
    // where it is or may be, and any other within the bound of its own.
    std::vector<RgbQuad> colors = GreyRamp();
    const int transparent = 12;
    colors[transparent] = colors[10];
    std::mt19937 random(9);
    const size_t count = 50000;
    std::vector<uint8_t> first(count), second(count);
    for (size_t i = 0; i < count; ++i) {
        first[i] = uint8_t(8 + random() % 6);
        second[i] = random() % 3 == 0 ? uint8_t(transparent) : first[i];
    }
    const LzwLossy lossy{colors.data(), 6, transparent};
    LzwEncoder encoder;
    ASSERT_TRUE(encoder.Allocate());
    std::vector<uint8_t> out;
    ASSERT_TRUE(encoder.EncodeChoice(first.data(), second.data(), count, 8, out, &lossy));
    const Decoded d = Decode(out, 8);
    ASSERT_TRUE(d.valid && d.ended);
    ASSERT_EQ(d.pixels.size(), count);
    size_t wrong = 0, near = 0;
    for (size_t i = 0; i < count; ++i) {
        const int p = d.pixels[i];
        const bool mayBeTransparent = first[i] == transparent || second[i] == transparent;
        if (p == transparent) {
            wrong += !mayBeTransparent;
        } else {
            wrong += first[i] == transparent;
            const int k = p - int(first[i]);
            wrong += 3 * k * k > 36;
            near += p != first[i];
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(near, 0u);
}

} // namespace
