// The parts of the image output that cost time, measured on the same inputs as their peers:
//   lzw GIF                 LZW-encode every frame of the GIF: LzwEncoder against giflib's EGifPutLine
//   map RGB W H PALETTE OUT map 24-bit frames onto a 256-entry palette and write the indices
//   same A B W H RGB PAL    compare our indices with the ffmpeg command's pal8 frames
//   optimal RGB W H         build the optimal palette of the first frame
// Each prints its figures; bench/output/run puts them side by side with the peers' commands.

#include "documents/Palette.h"
#include "output/LzwEncoder.h"
#include "platform/raster/DibSurface.h"

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Sorts its own copy. Five values give the one at index 2; an even count gives the mean of the
// middle two. It needs at least one value.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A file that cannot be opened gives an empty vector and no error, so the callers check the sizes
// they get.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each entry holds one frame at one byte a pixel, width times height bytes with no padding between
// rows.
struct Frames {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> indices; // top row first
};

// Whole frames of a GIF as giflib decodes them.
bool LoadGifFrames(const std::string& path, Frames& frames) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK)
        return false;
    frames.width = gif->SWidth;
    frames.height = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // Frames smaller or larger than the logical screen are left out, so that one width and
        // height hold for the whole list and both encoders get identical input.
        if (image.ImageDesc.Width != frames.width || image.ImageDesc.Height != frames.height)
            continue;
        // The pixels are copied because closing the file below frees giflib's own.
        frames.indices.emplace_back(image.RasterBits,
                                    image.RasterBits + size_t(frames.width) * size_t(frames.height));
    }
    DGifCloseFile(gif, &error);
    return !frames.indices.empty();
}

// Reporting the full length tells giflib that the write succeeded; a smaller number would count as
// a write error.
int DiscardOutput(GifFileType*, const GifByteType*, int length) {
    return length;
}

// One pass over every frame with giflib: descriptor and EGifPutLine per row, output dropped.
__attribute__((noinline)) double GiflibPass(const Frames& frames, size_t& bytes) {
    int error = 0;
    // giflib takes a plain function pointer, so the callback cannot capture anything and reaches
    // the byte counter through UserData instead.
    GifFileType* gif = EGifOpen(
        &bytes,
        [](GifFileType* g, const GifByteType* data, int length) {
            *static_cast<size_t*>(g->UserData) += size_t(length);
            return DiscardOutput(g, data, length);
        },
        &error);
    // The colours are all black, since only indices are encoded. The table still needs 256
    // entries, because giflib takes the bits per pixel for its LZW codes from the table's size.
    std::vector<GifColorType> colors(256);
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    (void)EGifPutScreenDesc(gif, frames.width, frames.height, 8, 0, map);
    // The clock leaves out opening the encoder and writing the header. The byte count does not: it
    // takes in the header, palette, image descriptors and trailer, so it is not purely LZW data.
    const auto start = Clock::now();
    std::vector<GifPixelType> row(size_t(frames.width));
    for (const auto& frame : frames.indices) {
        (void)EGifPutImageDesc(gif, 0, 0, frames.width, frames.height, false, nullptr);
        for (int y = 0; y < frames.height; ++y) {
            // EGifPutLine takes a writable row and masks the pixels in place, so it gets a copy
            // and the frames stay unchanged for the next pass. The copying is inside the measured
            // time.
            std::memcpy(row.data(), frame.data() + size_t(y) * size_t(frames.width), row.size());
            (void)EGifPutLine(gif, row.data(), frames.width);
        }
    }
    const double seconds = Seconds(start);
    // EGifPutScreenDesc made its own copy of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return seconds;
}

// Encodes each frame into the same buffer and adds up the sizes. It resets the byte count itself,
// unlike GiflibPass, whose callback only adds to it.
__attribute__((noinline)) double OurPass(const Frames& frames, LzwEncoder& encoder, std::vector<uint8_t>& out,
                                         size_t& bytes) {
    const auto start = Clock::now();
    bytes = 0;
    for (const auto& frame : frames.indices) {
        // Clearing keeps the capacity, so once the buffer has grown to the largest frame no more
        // allocation is timed.
        out.clear();
        encoder.Encode(frame.data(), frames.width, frames.width, frames.height, out);
        bytes += out.size();
    }
    return Seconds(start);
}

int RunLzw(const std::string& path, int runs) {
    Frames frames;
    if (!LoadGifFrames(path, frames)) {
        std::fprintf(stderr, "cannot read whole frames from %s\n", path.c_str());
        return 1;
    }
    // One encoder serves all runs, and its allocation stays outside the measured time.
    LzwEncoder encoder;
    if (!encoder.Allocate())
        return 1;
    std::vector<uint8_t> out;
    std::vector<double> ourTimes, theirTimes;
    size_t ourBytes = 0, theirBytes = 0;
    for (int r = 0; r < runs; ++r) {
        // The order alternates from run to run so that neither always goes first.
        for (int k = 0; k < 2; ++k) {
            // Run 0 times LzwEncoder first and giflib second; run 1 the other way round.
            if ((r + k) % 2 == 0) {
                ourTimes.push_back(OurPass(frames, encoder, out, ourBytes));
            } else {
                // The callback adds to this counter, so without the reset each run would report
                // the sum of all runs so far.
                theirBytes = 0;
                theirTimes.push_back(GiflibPass(frames, theirBytes));
            }
        }
    }
    const double ours = Median(ourTimes), theirs = Median(theirTimes);
    const double pixels = double(frames.indices.size()) * frames.width * frames.height;
    std::printf("lzw: %zu frames of %dx%d, median of %d\n", frames.indices.size(), frames.width,
                frames.height, runs);
    std::printf("  LzwEncoder            %8.1f Mpx/s  %6.1f ms  %zu bytes\n", pixels / ours / 1e6, ours * 1e3,
                ourBytes);
    std::printf("  giflib EGifPutLine    %8.1f Mpx/s  %6.1f ms  %zu bytes\n", pixels / theirs / 1e6,
                theirs * 1e3, theirBytes);
    // Above 1 means LzwEncoder is faster: 30 ms for giflib against 20 ms prints 1.50.
    std::printf("  ratio                 %8.2f x giflib\n", theirs / ours);
    return 0;
}

// The positive height marks a bottom-up picture, the layout LoadRgbFrames produces.
// ComputeSizeImage comes last, once the dimensions and the bit count are set.
BitmapInfoHeader Header(int width, int height, int bits) {
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = uint16_t(bits);
    (void)ComputeSizeImage(h);
    return h;
}

// RGB frames, top row first, as bottom-up 24-bit pictures.
std::vector<std::vector<uint8_t>> LoadRgbFrames(const std::string& path, int width, int height) {
    const std::vector<uint8_t> raw = ReadAll(path);
    const size_t frameBytes = size_t(width) * size_t(height) * 3;
    // The file's rows are packed and the picture's are padded to four bytes: a width of 5 is 15
    // bytes in the file and 16 in memory.
    const size_t rowBytes = size_t(DibRowBytes(width, 24));
    std::vector<std::vector<uint8_t>> frames;
    // Only whole frames are taken. At 4 x 2 a frame is 24 bytes, so a file of 50 bytes gives two
    // frames and its last 2 bytes are ignored. An unreadable file gives none.
    for (size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        std::vector<uint8_t> bits(rowBytes * size_t(height));
        for (int y = 0; y < height; ++y) {
            const uint8_t* src = raw.data() + at + size_t(y) * size_t(width) * 3;
            // Turns the picture over: with a height of 3, the file's row 0 goes to stored row 2.
            uint8_t* dst = bits.data() + size_t(height - 1 - y) * rowBytes;
            for (int x = 0; x < width; ++x) {
                // A 24-bit DIB stores blue, green, red, so the first and third bytes change
                // places.
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        frames.push_back(std::move(bits));
    }
    return frames;
}

// Maps each frame with StretchBlt, timing only the blits, and writes the resulting indices for
// RunSame to compare later. A run's time is the sum over all its frames.
int RunMap(const std::string& rgbPath, int width, int height, const std::string& palettePath,
           const std::string& outPath, int runs) {
    const auto frames = LoadRgbFrames(rgbPath, width, height);
    const std::vector<uint8_t> rgb = ReadAll(palettePath);
    // The palette file holds 256 entries of three bytes, red first, so anything under 768 bytes is
    // refused before the loop below indexes it.
    if (frames.empty() || rgb.size() < 768) {
        std::fprintf(stderr, "cannot read the frames or the palette\n");
        return 1;
    }
    Palette palette;
    // RgbQuad starts with blue, so entry 2, bytes 6 to 8 of the file, is taken in the order 8, 7,
    // 6.
    for (int i = 0; i < 256; ++i)
        palette[i] = RgbQuad{rgb[size_t(3 * i + 2)], rgb[size_t(3 * i + 1)], rgb[size_t(3 * i)], 0};
    const BitmapInfoHeader source = Header(width, height, 24);
    auto surface = DibSurface::Create(Header(width, height, 8), palette);
    if (!surface)
        return 1;
    std::vector<double> times;
    std::vector<uint8_t> indices;
    for (int r = 0; r < runs; ++r) {
        // A new table every run: nothing learnt in the run before helps.
        palette[0].rgbReserved = uint8_t(r);
        (void)SetDIBColorTable(*surface, 0, 256, palette);
        // Emptied at the start of each run, so the file written at the end holds one pass over the
        // frames and not one for each run.
        indices.clear();
        double seconds = 0;
        for (const auto& bits : frames) {
            const DibSource src{&source, palette, bits.data()};
            const auto start = Clock::now();
            if (!StretchBlt(*surface, 0, 0, width, height, src, 0, 0, width, height))
                return 1;
            seconds += Seconds(start);
            // Only the width is copied, which drops any row padding. RunSame relies on exactly
            // width times height bytes a frame. The copying comes after the clock has been read.
            for (int y = 0; y < height; ++y)
                indices.insert(indices.end(), surface->Row(y), surface->Row(y) + width);
        }
        times.push_back(seconds);
    }
    const double median = Median(times);
    std::ofstream(outPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(indices.data()), std::streamsize(indices.size()));
    const double pixels = double(frames.size()) * width * height;
    std::printf("map: %zu frames of %dx%d onto 256 entries, median of %d\n", frames.size(), width, height,
                runs);
    std::printf("  StretchBlt to 8 bits  %8.1f Mpx/s  %6.1f ms\n", pixels / median / 1e6, median * 1e3);
    return 0;
}

// Our indices against the ffmpeg command's pal8 frames (each frame's indices, then its 1024-byte
// palette). Where they differ, the two entries' distances from the pixel tell a tie (both nearest;
// ours is the lower index) from a real difference.
int RunSame(const std::string& oursPath, const std::string& theirsPath, int width, int height,
            const std::string& rgbPath, const std::string& palettePath) {
    const std::vector<uint8_t> ours = ReadAll(oursPath);
    const std::vector<uint8_t> theirs = ReadAll(theirsPath);
    const std::vector<uint8_t> rgb = ReadAll(rgbPath);
    const std::vector<uint8_t> palette = ReadAll(palettePath);
    const size_t pixels = size_t(width) * size_t(height);
    // The frame count comes from our file alone; the other files are then checked to hold at least
    // as many frames.
    const size_t frames = ours.size() / pixels;
    if (frames == 0 || theirs.size() < frames * (pixels + 1024) || rgb.size() < frames * pixels * 3 ||
        palette.size() < 768) {
        std::fprintf(stderr, "same: sizes do not match (%zu and %zu bytes)\n", ours.size(), theirs.size());
        return 1;
    }
    // The squared distance orders entries just as the true distance does and stays in whole
    // numbers. A pixel of 10, 20, 30 against an entry of 12, 20, 27 gives 4 + 0 + 9 = 13.
    auto distance = [&](const uint8_t* c, uint8_t index) {
        const uint8_t* e = &palette[size_t(index) * 3];
        const int dr = c[0] - e[0], dg = c[1] - e[1], db = c[2] - e[2];
        return dr * dr + dg * dg + db * db;
    };
    size_t ties = 0, oursNearer = 0, theirsNearer = 0, sameColour = 0;
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* a = ours.data() + f * pixels;
        // Each of ffmpeg's frames is followed by its own palette, which is stepped over: both
        // indices are looked up in the palette from palettePath.
        const uint8_t* b = theirs.data() + f * (pixels + 1024);
        for (size_t i = 0; i < pixels; ++i) {
            if (a[i] == b[i])
                continue;
            const uint8_t* c = &rgb[(f * pixels + i) * 3];
            const int da = distance(c, a[i]), db = distance(c, b[i]);
            (da == db ? ties : da < db ? oursNearer : theirsNearer) += 1;
            // Adds 0 or 1. These pixels are already counted as ties; this number tells how many
            // come from the palette holding the same colour twice.
            sameColour +=
                da == db && std::memcmp(&palette[size_t(a[i]) * 3], &palette[size_t(b[i]) * 3], 3) == 0;
        }
    }
    std::printf(
        "  indices               %zu of %zu differ from the ffmpeg command's: %zu ties of equal "
        "distance (%zu of them entries of the same colour; ours takes the lower index), %zu nearer in "
        "ours, %zu nearer in ffmpeg's\n",
        ties + oursNearer + theirsNearer, frames * pixels, ties, sameColour, oursNearer, theirsNearer);
    // Ties do not fail the comparison, nor do pixels where our entry is nearer. One pixel where
    // ffmpeg found a nearer entry does.
    return theirsNearer == 0 ? 0 : 1;
}

int RunOptimal(const std::string& rgbPath, int width, int height, int runs) {
    const auto frames = LoadRgbFrames(rgbPath, width, height);
    if (frames.empty())
        return 1;
    BitmapInfo256 info{};
    info.bmiHeader = Header(width, height, 24);
    // The source is built on the header in info and the pixels of the first frame, so both are
    // kept alive until the loops below are done.
    const DibSource source = DibSource::FromBlock(&info, frames[0].data());
    std::printf("optimal: the first frame, %dx%d at 24 bits, standard palette as seeds, best of %d\n", width,
                height, runs);
    for (int t : {0, 2, 8, 16}) {
        // Keeps the shortest time, since other load on the machine can only lengthen a run. The
        // starting value is far above any real time, so the first run replaces it.
        double best = 1e9;
        for (int r = 0; r < runs; ++r) {
            Palette palette;
            // BuildOptimalPalette reads its seeds from this palette and writes its result there,
            // so each run builds the standard one again, before the clock starts.
            BuildStandardPalette(palette);
            const auto start = Clock::now();
            if (!BuildOptimalPalette(source, t, palette))
                return 1;
            best = std::min(best, Seconds(start));
        }
        std::printf("  parameter %2d          %8.2f ms\n", t, best * 1e3);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    // The number of runs comes from the environment because the arguments differ by mode. A value
    // that is not a number counts as 1, so the medians have at least one time.
    const int runs = std::getenv("RUNS") ? std::max(1, std::atoi(std::getenv("RUNS"))) : 5;
    // The program's own name is not in the list but the mode is, so lzw with its one file makes a
    // size of 2.
    if (a.size() == 2 && a[0] == "lzw")
        return RunLzw(a[1], runs);
    if (a.size() == 6 && a[0] == "map")
        return RunMap(a[1], std::atoi(a[2].c_str()), std::atoi(a[3].c_str()), a[4], a[5], runs);
    if (a.size() == 7 && a[0] == "same")
        return RunSame(a[1], a[2], std::atoi(a[3].c_str()), std::atoi(a[4].c_str()), a[5], a[6]);
    if (a.size() == 4 && a[0] == "optimal")
        return RunOptimal(a[1], std::atoi(a[2].c_str()), std::atoi(a[3].c_str()), runs);
    // Reached when the mode is unknown or its argument count is wrong. It returns 2, while a mode
    // that started and failed returns 1.
    std::fprintf(
        stderr,
        "usage: tarvo_bench_output lzw GIF | map RGB W H PALETTE OUT | same OURS THEIRS W H RGB PALETTE | "
        "optimal RGB W H\n");
    return 2;
}
