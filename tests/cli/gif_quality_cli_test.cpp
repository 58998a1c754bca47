// The opt-in GIF options of tarvo-cli save (quality palette, dithering, frame optimisation, local
// palettes), read back by giflib and ImageMagick: every frame must compose to the picture intended.

#include "save_cli_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

using namespace save_test;
using testing_support::ReadWithGiflib;
using testing_support::TempDir;

namespace {

// A clip made by the ffmpeg command, stored losslessly so that the source frames are known exactly.
std::string MakeClip(const TempDir& dir, const std::string& name, const std::string& graph, int frames) {
    const std::string path = dir.File(name);
    const auto r = RunCommand("ffmpeg -v error -y " + graph + " -frames:v " + std::to_string(frames) +
                              " -c:v ffv1 -pix_fmt bgr0 " + Quote(path));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
}

// Mostly still: a small test pattern moving over a still picture with detail, as on a desktop.
std::string ScreenClip(const TempDir& dir) {
    return MakeClip(dir, "screen.avi",
                    "-f lavfi -i testsrc2=s=96x64:r=10 -f lavfi -i testsrc=s=16x16:r=10 "
                    "-filter_complex "
                    "\"[0]trim=end_frame=1,loop=loop=-1:size=1[b];[b][1]overlay=x='mod(t*40\\,80)':y=20\"",
                    12);
}

std::string FractalClip(const TempDir& dir) {
    return MakeClip(dir, "fractal.avi", "-f lavfi -i mandelbrot=s=64x48:r=10", 8);
}

// Half a second of red shades, then half a second of blue ones.
std::string SceneClip(const TempDir& dir) {
    const std::string first = "5", second = "5";
    return MakeClip(dir, "scene.avi",
                    "-f lavfi -i \"gradients=s=48x32:r=10:c0=0x400000:c1=0xff8080:n=2:speed=0.00001,"
                    "trim=end_frame=" +
                        first +
                        "[a];gradients=s=48x32:r=10:c0=0x000040:c1=0x80ffff:n=2:speed=0.00001,"
                        "trim=end_frame=" +
                        second + "[b];[a][b]concat\"",
                    10);
}

std::vector<Rgb> SourceFrames(const std::string& clip, int width, int height) {
    const auto r = RunCommand("ffmpeg -v error -i " + Quote(clip) + " -f rawvideo -pix_fmt rgb24 -");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return SplitFrames(r.out, width, height);
}

// A screen as a decoder composes it: a colour per pixel and whether any frame has drawn it.
struct Screen {
    Rgb rgb;
    std::vector<uint8_t> drawn;
    bool operator==(const Screen& o) const { return rgb.data == o.rgb.data && drawn == o.drawn; }
};

// Composes every frame with its transparent index and its disposal (none, keep, restore to
// background as undrawn, restore previous).
std::vector<Screen> Compose(const testing_support::GiflibFile& gif) {
    const int w = gif.screenWidth, h = gif.screenHeight;
    Screen screen{Rgb{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 3)},
                  std::vector<uint8_t>(size_t(w) * size_t(h))};
    std::vector<Screen> out;
    int disposal = 0;
    const testing_support::GiflibFrame* previous = nullptr;
    Screen saved = screen;
    for (const auto& frame : gif.frames) {
        if (previous && (disposal == 2 || disposal == 3)) {
            for (int y = previous->top; y < std::min(previous->top + previous->height, h); ++y)
                for (int x = previous->left; x < std::min(previous->left + previous->width, w); ++x) {
                    const size_t i = size_t(y) * size_t(w) + size_t(x);
                    screen.drawn[i] = disposal == 3 ? saved.drawn[i] : 0;
                    for (int c = 0; c < 3; ++c)
                        screen.rgb.data[i * 3 + size_t(c)] =
                            disposal == 3 ? saved.rgb.data[i * 3 + size_t(c)] : 0;
                }
        }
        const bool hasTransparent = frame.controlPacked >= 0 && (frame.controlPacked & 1);
        disposal = frame.controlPacked >= 0 ? (frame.controlPacked >> 2) & 7 : 0;
        if (disposal == 3)
            saved = screen;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const int sx = frame.left + x, sy = frame.top + y;
                const uint8_t index = frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
                if (sx >= w || sy >= h || (hasTransparent && index == frame.transparent))
                    continue;
                const size_t i = size_t(sy) * size_t(w) + size_t(sx);
                const RgbQuad& e = frame.colors[index];
                screen.drawn[i] = 1;
                screen.rgb.data[i * 3] = e.rgbRed;
                screen.rgb.data[i * 3 + 1] = e.rgbGreen;
                screen.rgb.data[i * 3 + 2] = e.rgbBlue;
            }
        out.push_back(screen);
        previous = &frame;
    }
    return out;
}

double Psnr(const std::vector<Screen>& screens, const std::vector<Rgb>& sources) {
    double squares = 0, count = 0;
    for (size_t f = 0; f < std::min(screens.size(), sources.size()); ++f)
        for (size_t i = 0; i < sources[f].data.size(); ++i) {
            const double d = double(screens[f].rgb.data[i]) - double(sources[f].data[i]);
            squares += d * d;
            ++count;
        }
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (squares / count));
}

std::string Save(const std::string& in, const std::string& out, const std::string& options) {
    const auto r = RunCommand(Cli("save " + Quote(in) + " " + Quote(out) + " " + options));
    EXPECT_EQ(r.exitCode, 0) << options << ": " << r.err;
    return r.err;
}

class QualityGif : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(QualityGif, PaletteFitsEveryFrameAndMapsExactly) {
    const std::string clip = FractalClip(dir);
    const auto sources = SourceFrames(clip, 64, 48);
    ASSERT_EQ(sources.size(), 8u);
    Save(clip, dir.File("optimal.gif"), "--palette optimal");
    Save(clip, dir.File("quality.gif"), "--palette quality");
    const auto optimal = ReadWithGiflib(dir.File("optimal.gif"));
    const auto quality = ReadWithGiflib(dir.File("quality.gif"));
    ASSERT_TRUE(optimal.ok && quality.ok);
    ASSERT_EQ(quality.frames.size(), 8u);
    // Without dithering each pixel is the exact nearest entry of the one palette of the save.
    for (size_t f = 0; f < quality.frames.size(); ++f) {
        EXPECT_FALSE(quality.frames[f].localTable);
        std::string first;
        EXPECT_EQ(Mismatches(RgbOfFrame(quality.frames[f]),
                             Expected(sources[f], 64, 48, quality.globalColors, Look{}), first),
                  0)
            << "frame " << f << ": " << first;
    }
    const double optimalPsnr = Psnr(Compose(optimal), sources);
    const double qualityPsnr = Psnr(Compose(quality), sources);
    EXPECT_GT(qualityPsnr, 30.0);
    EXPECT_GT(qualityPsnr, optimalPsnr + 5) << optimalPsnr;
    // ImageMagick reads the same frames.
    const auto byMagick = ScreensByImageMagick(dir.File("quality.gif"), 64, 48);
    ASSERT_EQ(byMagick.size(), 8u);
    const auto screens = Compose(quality);
    for (size_t f = 0; f < 8; ++f)
        EXPECT_EQ(byMagick[f].data, screens[f].rgb.data) << f;
}

TEST_F(QualityGif, PaletteComesFromAllTheFramesSaved) {
    // Saved from frame 1 (red shades), the palette still holds the blue shades of the later frames:
    // fewer colours than the clip has, and each half comes out close.
    const std::string clip = SceneClip(dir);
    const auto sources = SourceFrames(clip, 48, 32);
    ASSERT_EQ(sources.size(), 10u);
    Save(clip, dir.File("q.gif"), "--palette quality:32 --current 1");
    const auto gif = ReadWithGiflib(dir.File("q.gif"));
    ASSERT_TRUE(gif.ok);
    const auto screens = Compose(gif);
    ASSERT_EQ(screens.size(), 10u);
    EXPECT_GT(Psnr({screens.begin(), screens.begin() + 5}, {sources.begin(), sources.begin() + 5}), 30.0);
    EXPECT_GT(Psnr({screens.begin() + 5, screens.end()}, {sources.begin() + 5, sources.end()}), 30.0);
}

TEST_F(QualityGif, AClipOfFewColoursIsExactEvenInFramesNotSampled) {
    // 40 flat frames of 40 colours: the palette samples every other frame, yet every colour is
    // held exactly and every frame comes out as it was.
    const std::string clip = MakeClip(
        dir, "flat.avi", "-f lavfi -i \"color=s=16x16:r=10,geq=r='N*6':g='255-N*5':b='40+N*3'\"", 40);
    const auto sources = SourceFrames(clip, 16, 16);
    ASSERT_EQ(sources.size(), 40u);
    Save(clip, dir.File("q.gif"), "--palette quality");
    const auto gif = ReadWithGiflib(dir.File("q.gif"));
    ASSERT_TRUE(gif.ok);
    const auto screens = Compose(gif);
    ASSERT_EQ(screens.size(), 40u);
    for (size_t f = 0; f < 40; ++f)
        EXPECT_EQ(screens[f].rgb.data, sources[f].data) << "frame " << f;
}

TEST_F(QualityGif, TransparentAndBackgroundEntriesAreKept) {
    const std::string bmp = dir.File("in.bmp");
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48 -frames:v 1 -pix_fmt bgr24 " +
                         Quote(bmp))
                  .exitCode,
              0);
    Save(bmp, dir.File("q.gif"), "--palette quality --transparent 5 --background 9");
    const auto gif = ReadWithGiflib(dir.File("q.gif"));
    ASSERT_TRUE(gif.ok);
    const auto standard = StandardPalette();
    for (int i : {5, 9}) {
        EXPECT_EQ(gif.globalColors[size_t(i)].rgbRed, standard[size_t(i)].rgbRed) << i;
        EXPECT_EQ(gif.globalColors[size_t(i)].rgbGreen, standard[size_t(i)].rgbGreen) << i;
        EXPECT_EQ(gif.globalColors[size_t(i)].rgbBlue, standard[size_t(i)].rgbBlue) << i;
    }
    EXPECT_EQ(gif.background, 9);
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_EQ(gif.frames[0].controlPacked & 1, 1);
    EXPECT_EQ(gif.frames[0].transparent, 5);
}

struct OptimizeCase {
    const char* name;
    std::string options;
};

void PrintTo(const OptimizeCase& c, std::ostream* os) {
    *os << c.name;
}

class OptimizedGif : public ::testing::TestWithParam<OptimizeCase> {
protected:
    TempDir dir;
};

TEST_P(OptimizedGif, ComposesExactlyAsTheWholeFrames) {
    const std::string clip = ScreenClip(dir);
    const std::string whole = dir.File("whole.gif"), cut = dir.File("cut.gif");
    Save(clip, whole, GetParam().options);
    Save(clip, cut, GetParam().options + " --optimize");
    const auto a = ReadWithGiflib(whole), b = ReadWithGiflib(cut);
    ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
    ASSERT_EQ(a.frames.size(), 12u);
    ASSERT_EQ(b.frames.size(), 12u);
    const auto screensA = Compose(a), screensB = Compose(b);
    for (size_t f = 0; f < 12; ++f) {
        EXPECT_TRUE(screensA[f] == screensB[f]) << "screen " << f;
        EXPECT_EQ(b.frames[f].delay, a.frames[f].delay);
        EXPECT_EQ((b.frames[f].controlPacked >> 2) & 7, 1) << "do not dispose";
        if (f > 0) {
            EXPECT_LE(b.frames[f].width * b.frames[f].height, 96 * 40) << "cut to the moving part, " << f;
        }
    }
    // Only the moving square changes: the file is far smaller.
    const auto sizeA = testing_support::ReadFileBytes(whole).size();
    const auto sizeB = testing_support::ReadFileBytes(cut).size();
    EXPECT_LT(sizeB * 2, sizeA) << sizeB << " against " << sizeA;
    // ImageMagick composes the optimised file to the same screens wherever a frame has drawn.
    const auto byMagick = ScreensByImageMagick(cut, 96, 64);
    ASSERT_EQ(byMagick.size(), 12u);
    for (size_t f = 0; f < 12; ++f) {
        int differing = 0;
        for (size_t i = 0; i < screensA[f].drawn.size(); ++i)
            differing +=
                screensA[f].drawn[i] && !std::equal(&byMagick[f].data[i * 3], &byMagick[f].data[i * 3 + 3],
                                                    &screensA[f].rgb.data[i * 3]);
        EXPECT_EQ(differing, 0) << "ImageMagick, screen " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OptimizedGif,
    ::testing::Values(OptimizeCase{"plain", ""}, OptimizeCase{"transparent", "--transparent 3"},
                      OptimizeCase{"quality", "--palette quality"},
                      OptimizeCase{"quality_fs", "--palette quality:64 --dither fs"},
                      OptimizeCase{"quality_ordered", "--palette quality --dither ordered"},
                      OptimizeCase{"local", "--palette quality-local:16"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(QualityGif, OptimizedLargeFramesComposeExactly) {
    // Frames large enough that their code tables fill (kept or cleared as they code), with few
    // colours (fewer code bits) and with many: giflib and ImageMagick compose every frame as the
    // whole frames do.
    const std::string clip = MakeClip(dir, "zoom.avi", "-f lavfi -i mandelbrot=s=160x120:r=10", 5);
    for (const std::string palette : {"quality:12", "quality"}) {
        const std::string whole = dir.File("whole.gif"), cut = dir.File("cut.gif");
        Save(clip, whole, "--palette " + palette);
        Save(clip, cut, "--palette " + palette + " --optimize");
        const auto a = ReadWithGiflib(whole), b = ReadWithGiflib(cut);
        ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
        ASSERT_EQ(b.frames.size(), 5u);
        const auto screensA = Compose(a), screensB = Compose(b);
        const auto byMagick = ScreensByImageMagick(cut, 160, 120);
        ASSERT_EQ(byMagick.size(), 5u);
        for (size_t f = 0; f < 5; ++f) {
            EXPECT_TRUE(screensA[f] == screensB[f]) << palette << ", screen " << f;
            EXPECT_EQ(byMagick[f].data, screensA[f].rgb.data) << palette << ", ImageMagick, screen " << f;
        }
        EXPECT_LT(testing_support::ReadFileBytes(cut).size(), testing_support::ReadFileBytes(whole).size());
    }
}

TEST_F(QualityGif, OptimizedFramesThatChangeEverywhereAreNoLargerThanWholeOnes) {
    // A scroll changes every pixel of every frame: the cuts are whole frames, coded no worse than
    // without --optimize, and compose to the same screens.
    const std::string clip =
        MakeClip(dir, "scroll.avi", "-f lavfi -i testsrc2=s=320x240:r=10,scroll=h=0.031:v=0.013", 6);
    const std::string whole = dir.File("whole.gif"), cut = dir.File("cut.gif");
    Save(clip, whole, "--palette quality");
    Save(clip, cut, "--palette quality --optimize");
    const auto a = ReadWithGiflib(whole), b = ReadWithGiflib(cut);
    ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
    EXPECT_TRUE(Compose(a) == Compose(b));
    EXPECT_LE(testing_support::ReadFileBytes(cut).size(), testing_support::ReadFileBytes(whole).size());
}

TEST_F(QualityGif, RestoringDisposalIsNotOptimized) {
    // Frames that the background replaces cannot be drawn over each other: written whole.
    const std::string clip = ScreenClip(dir);
    Save(clip, dir.File("a.gif"), "--background 4");
    Save(clip, dir.File("b.gif"), "--background 4 --optimize");
    EXPECT_EQ(testing_support::ReadFileBytes(dir.File("a.gif")),
              testing_support::ReadFileBytes(dir.File("b.gif")));
}

TEST_F(QualityGif, AppendingOptimizedComparesWithTheLastFrame) {
    const std::string clip = ScreenClip(dir);
    const std::string plain = dir.File("plain.gif"), cut = dir.File("cut.gif");
    for (const std::string& out : {plain, cut})
        Save(clip, out, "--frames 1-6");
    Save(clip, plain, "--frames 7-12 --append");
    Save(clip, cut, "--frames 7-12 --append --optimize");
    const auto a = ReadWithGiflib(plain), b = ReadWithGiflib(cut);
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.frames.size(), 12u);
    ASSERT_EQ(b.frames.size(), 12u);
    const auto screensA = Compose(a), screensB = Compose(b);
    for (size_t f = 0; f < 12; ++f)
        EXPECT_TRUE(screensA[f] == screensB[f]) << "screen " << f;
    // The first frame added is cut against the file's last one, not written whole.
    EXPECT_LT(b.frames[6].width * b.frames[6].height, 96 * 64 / 2);
}

TEST_F(QualityGif, DitheringLeavesStillAreasAlone) {
    // The rows the moving square never reaches keep their pixels from frame to frame.
    const std::string clip = ScreenClip(dir);
    for (const char* mode : {"ordered", "fs"}) {
        const std::string out = dir.File(std::string(mode) + ".gif");
        Save(clip, out, std::string("--palette quality:8 --dither ") + mode);
        const auto gif = ReadWithGiflib(out);
        ASSERT_TRUE(gif.ok);
        const auto screens = Compose(gif);
        ASSERT_EQ(screens.size(), 12u);
        // Eight colours for a flat blue and the pattern: the flat area is dithered at all.
        std::set<uint32_t> colours;
        for (int x = 0; x < 96; ++x)
            colours.insert(screens[0].rgb.At(x, 5));
        for (size_t f = 1; f < 12; ++f)
            for (int y : {0, 10, 19, 36, 50, 63})
                for (int x = 0; x < 96; ++x)
                    ASSERT_EQ(screens[f].rgb.At(x, y), screens[0].rgb.At(x, y))
                        << mode << " frame " << f << " at " << x << "," << y;
    }
}

TEST_F(QualityGif, LocalPalettesWhereTheSceneChanges) {
    // Eight frames of a fractal, then two of a test pattern: the shared palette, fitted to all
    // the pixels, gives the last two few entries of their own.
    const std::string clip = MakeClip(dir, "change.avi",
                                      "-f lavfi -i \"mandelbrot=s=48x32:r=10,trim=end_frame=8[a];"
                                      "testsrc2=s=48x32:r=10,trim=end_frame=2[b];[a][b]concat\"",
                                      10);
    const auto sources = SourceFrames(clip, 48, 32);
    Save(clip, dir.File("shared.gif"), "--palette quality:16");
    Save(clip, dir.File("local.gif"), "--palette quality-local:16");
    const auto shared = ReadWithGiflib(dir.File("shared.gif")), local = ReadWithGiflib(dir.File("local.gif"));
    ASSERT_TRUE(shared.ok && local.ok);
    ASSERT_EQ(local.frames.size(), 10u);
    int withTable = 0;
    for (size_t f = 0; f < local.frames.size(); ++f) {
        withTable += local.frames[f].localTable;
        // Each frame is the exact nearest mapping onto the table it carries.
        std::string first;
        EXPECT_EQ(Mismatches(RgbOfFrame(local.frames[f]),
                             Expected(sources[f], 48, 32, local.frames[f].colors, Look{}), first),
                  0)
            << "frame " << f << ": " << first;
    }
    EXPECT_GT(withTable, 0);
    for (size_t f = 0; f < 8; ++f)
        EXPECT_FALSE(local.frames[f].localTable) << "the fractal shares the global table, " << f;
    // The frames after the change come out much closer with their own tables.
    const auto localScreens = Compose(local), sharedScreens = Compose(shared);
    const std::vector<Rgb> changed(sources.begin() + 8, sources.end());
    EXPECT_GT(Psnr({localScreens.begin() + 8, localScreens.end()}, changed),
              Psnr({sharedScreens.begin() + 8, sharedScreens.end()}, changed) + 3);
}

TEST_F(QualityGif, LossyFramesStayWithinTheirBoundOfTheLosslessOnes) {
    // Whole frames (on the saving thread and on workers) and cut ones, with a transparent colour and
    // without: each composed screen of the lossy file lies within the bound of the lossless file's,
    // pixel by pixel, and with a wide bound the file is smaller.
    const std::string clip = MakeClip(dir, "zoom.avi", "-f lavfi -i mandelbrot=s=160x120:r=10", 5);
    for (const std::string options : {"--palette quality", "--palette quality --threads 1",
                                      "--palette quality --optimize", "--palette quality:64 --transparent 3",
                                      "--palette quality --dither fs --optimize --transparent 7"}) {
        const std::string lossless = dir.File("lossless.gif");
        Save(clip, lossless, options);
        const auto a = ReadWithGiflib(lossless);
        ASSERT_TRUE(a.ok) << a.error;
        const auto exact = Compose(a);
        const size_t losslessBytes = testing_support::ReadFileBytes(lossless).size();
        for (int bound : {4, 24}) {
            const std::string lossy = dir.File("lossy.gif");
            Save(clip, lossy, options + " --lossy=" + std::to_string(bound));
            const auto b = ReadWithGiflib(lossy);
            ASSERT_TRUE(b.ok) << b.error;
            const auto near = Compose(b);
            ASSERT_EQ(near.size(), exact.size());
            int far = 0, undrawn = 0;
            for (size_t f = 0; f < exact.size(); ++f)
                for (size_t i = 0; i < exact[f].drawn.size(); ++i) {
                    undrawn += exact[f].drawn[i] != near[f].drawn[i];
                    int squares = 0;
                    for (size_t c = 0; c < 3; ++c) {
                        const int d = int(exact[f].rgb.data[i * 3 + c]) - near[f].rgb.data[i * 3 + c];
                        squares += d * d;
                    }
                    far += squares > bound * bound;
                }
            EXPECT_EQ(far, 0) << options << ", bound " << bound;
            EXPECT_EQ(undrawn, 0) << options << ", bound " << bound;
            // Colours 24 apart are many in a palette of 64 or 256 of the picture's colours.
            const size_t lossyBytes = testing_support::ReadFileBytes(lossy).size();
            if (bound == 24) {
                EXPECT_LT(lossyBytes * 10, losslessBytes * 9)
                    << options << ": " << lossyBytes << " against " << losslessBytes;
            }
        }
    }
}

TEST_F(QualityGif, BadOptionsAreUsageErrors) {
    const std::string clip = FractalClip(dir);
    for (const char* options :
         {"--palette quality:1", "--palette quality:257", "--palette quality:x", "--palette quality-locall",
          "--dither fast", "--dither", "--lossy=0", "--lossy=256", "--lossy=", "--lossy=x", "--lossy 8"}) {
        const auto r =
            RunCommand(Cli("save " + Quote(clip) + " " + Quote(dir.File("x.gif")) + " " + options));
        EXPECT_EQ(r.exitCode, 2) << options;
        EXPECT_FALSE(std::filesystem::exists(dir.File("x.gif"))) << options;
    }
}

} // namespace
