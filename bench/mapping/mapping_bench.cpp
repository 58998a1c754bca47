// 24-bit to 8-bit mapping of a 640 x 480 picture onto a 256-entry palette, the base of every 8-bit
// output. "Cold": a new palette for every picture, so nothing learnt before helps. "Frames": eight
// different pictures in turn onto one palette, as the frames of a save are. "Same": one picture
// again and again. The pictures are smooth shapes with independent Gaussian noise in each channel
// (standard deviation 6), so that most pixels have colours of their own. The 8-bit to 8-bit cases
// are the output's own blit of an indexed frame: onto the same table, onto a reordered table, and
// scaled.

#include "documents/Palette.h"
#include "platform/raster/DibSurface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Photographic-like content: smooth gradients and shapes with sensor noise, so that most pixels
// have colours of their own.
std::vector<uint8_t> PhotoLikePixels(unsigned seed, double sigma) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<uint8_t> bits(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double fx = x / double(kWidth), fy = y / double(kHeight);
            const double shade = 0.5 + 0.5 * std::sin(fx * 9.0 + seed) * std::cos(fy * 7.0);
            double r = 255 * (0.3 + 0.6 * fx * shade), g = 255 * (0.2 + 0.7 * fy * (1 - shade)),
                   b = 255 * (0.5 + 0.4 * std::sin((fx + fy) * 5.0));
            uint8_t* p = &bits[(size_t(y) * kWidth + x) * 3];
            p[0] = uint8_t(std::clamp(b + noise(rng), 0.0, 255.0));
            p[1] = uint8_t(std::clamp(g + noise(rng), 0.0, 255.0));
            p[2] = uint8_t(std::clamp(r + noise(rng), 0.0, 255.0));
        }
    }
    return bits;
}

BitmapInfo256 Header(int bitCount) {
    BitmapInfo256 info{};
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biBitCount = uint16_t(bitCount);
    return info;
}

void RandomPalette(RgbQuad* palette, std::mt19937& rng) {
    for (int i = 0; i < kPaletteEntries; ++i)
        palette[i] = RgbQuad{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
}

void Map(benchmark::State& state, bool freshPalette, bool standard, int pictures, double sigma = 6.0) {
    std::vector<std::vector<uint8_t>> pixels;
    for (int i = 0; i < pictures; ++i)
        pixels.push_back(PhotoLikePixels(unsigned(3 + i), sigma));
    const BitmapInfo256 srcInfo = Header(24);
    BitmapInfo256 dstInfo = Header(8);
    std::mt19937 rng(11);
    if (standard)
        BuildStandardPalette(dstInfo.bmiColors);
    else
        RandomPalette(dstInfo.bmiColors, rng);
    auto dst = DibSurface::Create(dstInfo.bmiHeader, dstInfo.bmiColors);
    size_t next = 0;
    for (auto _ : state) {
        const DibSource src = DibSource::FromBlock(&srcInfo, pixels[next++ % pixels.size()].data());
        if (freshPalette) {
            state.PauseTiming();
            RandomPalette(dstInfo.bmiColors, rng);
            SetDIBColorTable(*dst, 0, 256, dstInfo.bmiColors);
            state.ResumeTiming();
        }
        if (!StretchBlt(*dst, 0, 0, kWidth, kHeight, src, 0, 0, kWidth, kHeight))
            state.SkipWithError("blit failed");
        benchmark::DoNotOptimize(dst->Bits());
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_Map24To8_Cold(benchmark::State& state) {
    Map(state, true, false, 1);
}
void BM_Map24To8_Frames(benchmark::State& state) {
    Map(state, false, false, 8);
}
void BM_Map24To8_Same(benchmark::State& state) {
    Map(state, false, false, 1);
}
void BM_Map24To8_Frames_StandardPalette(benchmark::State& state) {
    Map(state, false, true, 8);
}
// Less sensor noise (standard deviation 2 instead of 6 per channel), closer to a clean photograph.
void BM_Map24To8_Frames_LowNoise(benchmark::State& state) {
    Map(state, false, false, 8, 2.0);
}

// An indexed picture onto an indexed surface of the given size. The source table is the
// destination's (every index maps to itself) or the same colours in reverse order.
void Map8To8(benchmark::State& state, bool reordered, int dstWidth, int dstHeight) {
    std::mt19937 rng(5);
    BitmapInfo256 srcInfo = Header(8);
    RandomPalette(srcInfo.bmiColors, rng);
    std::vector<uint8_t> bits(size_t(DibRowBytes(kWidth, 8)) * kHeight);
    for (uint8_t& b : bits)
        b = uint8_t(rng());
    BitmapInfo256 dstInfo = Header(8);
    dstInfo.bmiHeader.biWidth = dstWidth;
    dstInfo.bmiHeader.biHeight = dstHeight;
    for (int i = 0; i < kPaletteEntries; ++i)
        dstInfo.bmiColors[i] = srcInfo.bmiColors[reordered ? kPaletteEntries - 1 - i : i];
    auto dst = DibSurface::Create(dstInfo.bmiHeader, dstInfo.bmiColors);
    const DibSource src = DibSource::FromBlock(&srcInfo, bits.data());
    for (auto _ : state) {
        if (!StretchBlt(*dst, 0, 0, dstWidth, dstHeight, src, 0, 0, kWidth, kHeight))
            state.SkipWithError("blit failed");
        benchmark::DoNotOptimize(dst->Bits());
    }
    state.counters["Mpx/s"] = benchmark::Counter(
        double(dstWidth) * dstHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Map8To8_SameTable(benchmark::State& state) {
    Map8To8(state, false, kWidth, kHeight);
}
void BM_Map8To8_ReorderedTable(benchmark::State& state) {
    Map8To8(state, true, kWidth, kHeight);
}
void BM_Map8To8_ScaledDown(benchmark::State& state) {
    Map8To8(state, false, 479, 357);
}
void BM_Map8To8_ScaledUp(benchmark::State& state) {
    Map8To8(state, true, 1001, 733);
}

} // namespace

BENCHMARK(BM_Map24To8_Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map24To8_Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map24To8_Same)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map24To8_Frames_StandardPalette)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map24To8_Frames_LowNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map8To8_SameTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Map8To8_ReorderedTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Map8To8_ScaledDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Map8To8_ScaledUp)->Unit(benchmark::kMicrosecond);
