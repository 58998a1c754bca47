/*
 * Writes small indexed documents held in memory through GifWriter, then checks the files byte by
 * byte or by decoding them with giflib. A new file takes StartNew, a WriteFrame for each frame and
 * then Finish; appending begins with StartAppend instead. The append tests start from a one-frame
 * file written by the fixture and compare against its saved bytes. The fixed offsets follow from
 * the layout: 13 bytes of header and screen descriptor, 768 of global table and 19 of loop block
 * put the first frame at byte 800.
 */
#include "output/GifWriter.h"

#include "GiflibFiles.h"
#include "memory_doc.h"

#include <gtest/gtest.h>

using output_test::MemoryDoc;
using output_test::Picture;
using testing_support::ReadFileBytes;
using testing_support::ReadWithGiflib;
using testing_support::RecordingPrompt;
using testing_support::TempDir;

namespace {

// The members run blue, green, red, so entry 200 has blue 200, green 100 and red 55 and is stored
// in the file as 55, 100, 200. Each channel follows its own rule, so swapped channels fail the
// byte checks.
RgbQuad Entry(int i) {
    return RgbQuad{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 0};
}

Picture Indexed(int width, int height, const std::function<uint32_t(int, int)>& index) {
    return Picture::Make(width, height, 8, index, Entry);
}

// A file that is too short fails the check, and the copy then stops at its end, so the caller's
// comparison fails instead of reading past the buffer. The start itself must not lie beyond the
// end.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t at, size_t n) {
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_LE(at + n, b.size());
    return std::vector<uint8_t>(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(std::min(at + n, b.size())));
}

// Writes the document's frames first to last into a new file.
bool WriteAll(MemoryDoc& doc, const std::string& path, const OutputRect& rect) {
    GifWriter writer;
    if (!writer.StartNew(doc, path, rect))
        return false;
    for (int32_t f = 0; f < doc.m_nFrameCount; ++f) {
        // WriteFrame is given no frame number, so the document must have the right frame selected
        // and loaded before the call.
        doc.m_nCurFrame = f;
        if (!doc.LoadFrame() || !writer.WriteFrame(doc, rect))
            return false;
    }
    return writer.Finish(doc).IsOk();
}

TEST(GifWriter, OnePixelFrameFileByteForByte) {
    TempDir dir;
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Indexed(1, 1, [](int, int) { return 0u; })}));
    // Background and transparent index differ, so each can be told apart in the file: 7 is byte 11
    // of the header, 3 is byte 6 of the graphic control block.
    doc.m_save.nBackground = 7;
    doc.m_save.nTransparent = 3;
    doc.m_save.nGifFlags = GIF_FLAG_TRANSPARENT | GIF_FLAG_RESTORE_BACKGROUND;
    ASSERT_TRUE(WriteAll(doc, dir.File("one.gif"), OutputRect::OfSize(1, 1)));
    const auto b = ReadFileBytes(dir.File("one.gif"));
    // Header and screen 13, global table 768, loop block 19, graphic control 8, descriptor 10,
    // code size byte 1, LZW sub-block 5, its terminator 1, trailer 1: 826 bytes.
    ASSERT_EQ(b.size(), 13u + 768 + 19 + 8 + 10 + 1 + 5 + 1 + 1);
    // In 0xF7 the top bit announces a global table and the low three bits, 7, give it 2^(7 + 1) =
    // 256 entries.
    EXPECT_EQ(Slice(b, 0, 13), (std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xF7, 7, 0}));
    EXPECT_EQ(Slice(b, 13, 3), (std::vector<uint8_t>{255, 0, 0})) << "entry 0 as red, green, blue";
    EXPECT_EQ(Slice(b, 13 + 3 * 200, 3), (std::vector<uint8_t>{55, 100, 200}));
    const size_t frame = 13 + 768 + 19;
    // The flags byte 0x09 is disposal 2 (restore to background) shifted left by two, which is 8,
    // plus 1 for the transparent index being in use.
    EXPECT_EQ(Slice(b, frame, 8), (std::vector<uint8_t>{0x21, 0xF9, 4, 0x09, 10, 0, 3, 0}));
    EXPECT_EQ(Slice(b, frame + 8, 10), (std::vector<uint8_t>{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x07}));
    // Minimum code size 8, a sub-block of four bytes, the empty sub-block that ends the data, then
    // the trailer 0x3B. The four bytes hold the codes 256, 0 and 257 at nine bits each, 27 bits in
    // all.
    EXPECT_EQ(Slice(b, frame + 18, 8),
              (std::vector<uint8_t>{0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00, 0x3B}));
}

TEST(GifWriter, LoopBlockAndDelayFollowTheSettings) {
    struct Case {
        int noLoop;
        int interval;
        uint8_t loop;
        uint8_t delay;
    };
    // The interval is divided by ten and the remainder dropped: 105 gives 10 and 2559 gives 255. A
    // loop count of 0 repeats without end, so switching looping off writes 1.
    for (const Case& c : {Case{0, 105, 0, 10}, Case{1, 0, 1, 0}, Case{0, 2559, 0, 255}}) {
        TempDir dir;
        MemoryDoc doc;
        ASSERT_TRUE(doc.Open({Indexed(2, 2, [](int x, int) { return uint32_t(x); })}));
        doc.m_save.bNoLoop = c.noLoop;
        doc.m_save.nInterval = c.interval;
        ASSERT_TRUE(WriteAll(doc, dir.File("a.gif"), OutputRect::OfSize(2, 2)));
        const auto b = ReadFileBytes(dir.File("a.gif"));
        // The loop block follows the 13 header bytes and the 768 of the table, hence 781.
        EXPECT_EQ(Slice(b, 781, 19), (std::vector<uint8_t>{0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A',
                                                           'P', 'E', '2', '.', '0', 3, 1, c.loop, 0, 0}));
        // The graphic control block starts at 800; its introducer, label, size and flags take four
        // bytes, then comes the delay, low byte first.
        EXPECT_EQ(Slice(b, 800 + 4, 2), (std::vector<uint8_t>{c.delay, 0})) << c.interval;
        const auto decoded = ReadWithGiflib(dir.File("a.gif"));
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.loopCount, c.loop);
        ASSERT_EQ(decoded.frames.size(), 1u);
        EXPECT_EQ(decoded.frames[0].delay, c.delay);
    }
}

TEST(GifWriter, FramesDecodeWithGiflibAtTheirSizes) {
    // The output surface is scaled to the rectangle: 5 x 3 frames written at 11 x 7.
    TempDir dir;
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Indexed(5, 3, [](int x, int y) { return uint32_t(x * 3 + y); }),
                          Indexed(5, 3, [](int x, int y) { return uint32_t(200 + x - y); })}));
    // The rectangle's edges are inclusive: 110 - 100 + 1 = 11 and 56 - 50 + 1 = 7. Its position
    // does not enlarge the screen.
    ASSERT_TRUE(WriteAll(doc, dir.File("s.gif"), OutputRect{100, 50, 110, 56}));
    const auto decoded = ReadWithGiflib(dir.File("s.gif"));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.screenWidth, 11);
    EXPECT_EQ(decoded.screenHeight, 7);
    ASSERT_EQ(decoded.frames.size(), 2u);
    for (int f = 0; f < 2; ++f) {
        const auto& frame = decoded.frames[size_t(f)];
        EXPECT_FALSE(frame.localTable);
        ASSERT_EQ(frame.width, 11);
        ASSERT_EQ(frame.height, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x) {
                // Each output pixel takes one source pixel, found by division rounding down, so
                // indices are never blended: x = 10 reads column 50 / 11 = 4 and y = 6 reads row
                // 18 / 7 = 2, the last of each.
                const int sx = x * 5 / 11, sy = y * 3 / 7;
                const uint32_t expected = f == 0 ? uint32_t(sx * 3 + sy) : uint32_t(200 + sx - sy);
                EXPECT_EQ(frame.pixels[size_t(y * 11 + x)], expected) << f << ": " << x << "," << y;
            }
    }
}

class GifAppend : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(doc.Open({Indexed(6, 4, [](int x, int y) { return uint32_t(x + 10 * y); })}));
        ASSERT_TRUE(WriteAll(doc, target, OutputRect::OfSize(6, 4)));
        old = ReadFileBytes(target);
    }
    // Appends the current frame at the rectangle.
    bool Append(const OutputRect& rect) {
        GifWriter writer;
        // Yields whether StartAppend succeeded and passes a failure's message to the prompt, where
        // the tests read it. After a failure no frame is written.
        if (!ShowUserFailure(prompt, writer.StartAppend(doc, target, rect)))
            return false;
        return writer.WriteFrame(doc, rect) && writer.Finish(doc);
    }

    // Members are initialised in the order they are declared, so the directory must stay ahead of
    // the path built from it.
    TempDir dir;
    std::string target = dir.File("old.gif");
    MemoryDoc doc;
    RecordingPrompt prompt;
    std::vector<uint8_t> old;
};

TEST_F(GifAppend, SamePaletteAddsFramesWithoutLocalTables) {
    ASSERT_TRUE(Append(OutputRect::OfSize(6, 4)));
    const auto now = ReadFileBytes(target);
    // The first frame lies between byte 800 and the one-byte trailer, so it takes old.size() - 801
    // bytes. The appended frame has the same pixels and thus the same size, and the trailer is
    // replaced, not added.
    ASSERT_EQ(now.size(), old.size() + (old.size() - 801)) << "the old file less its trailer, one more frame";
    EXPECT_TRUE(std::equal(old.begin(), old.end() - 1, now.begin()));
    // The new frame starts where the old trailer stood. Past the 8 bytes of graphic control, byte
    // 9 of the descriptor holds its flags; a clear top bit means no local table.
    EXPECT_EQ(now[old.size() - 1 + 8 + 9], 0x07);
    const auto decoded = ReadWithGiflib(target);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_FALSE(decoded.frames[1].localTable);
    EXPECT_EQ(decoded.frames[1].pixels, decoded.frames[0].pixels);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(GifAppend, OtherPaletteGivesEveryNewFrameALocalTable) {
    doc.m_save.nAdjustGreen = 1; // the written palette differs in one channel of every entry
    GifWriter writer;
    ASSERT_TRUE(ShowUserFailure(prompt, writer.StartAppend(doc, target, OutputRect::OfSize(6, 4))));
    ASSERT_TRUE(writer.WriteFrame(doc, OutputRect::OfSize(6, 4)));
    ASSERT_TRUE(writer.WriteFrame(doc, OutputRect::OfSize(3, 2)));
    ASSERT_TRUE(writer.Finish(doc));
    const auto now = ReadFileBytes(target);
    const size_t first = old.size() - 1;
    // The top bit of 0x87 announces a local table and the low bits give it 256 entries. The table
    // starts right after the descriptor, at 8 + 10 = 18 bytes into the frame.
    EXPECT_EQ(now[first + 8 + 9], 0x87);
    EXPECT_EQ(Slice(now, first + 18, 3), (std::vector<uint8_t>{255, 1, 0})) << "entry 0, green adjusted";
    const auto decoded = ReadWithGiflib(target);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.frames.size(), 3u);
    EXPECT_FALSE(decoded.frames[0].localTable);
    for (size_t f = 1; f < 3; ++f) {
        ASSERT_TRUE(decoded.frames[f].localTable);
        EXPECT_EQ(decoded.frames[f].colors.size(), 256u);
        // Entry 100 was 100, 50, 155 before the adjustment, so only its green moves, to 51.
        EXPECT_EQ(decoded.frames[f].colors[100], (RgbQuad{100, 51, 155, 0}));
    }
    EXPECT_EQ(decoded.frames[2].width, 3);
}

TEST_F(GifAppend, OutputLargerThanTheScreenIsRefusedEqualAllowed) {
    // Each rectangle exceeds the 6 x 4 screen in one direction only, so width and height are
    // tested separately.
    for (const OutputRect& rect : {OutputRect::OfSize(7, 4), OutputRect::OfSize(6, 5)}) {
        prompt.messages.clear();
        EXPECT_FALSE(Append(rect));
        EXPECT_EQ(prompt.messages, std::vector<std::string>{"画面サイズが大き過ぎます。"});
        EXPECT_EQ(ReadFileBytes(target), old);
        EXPECT_FALSE(doc.m_hOutDC) << "the surface is released";
    }
    prompt.messages.clear();
    EXPECT_TRUE(Append(OutputRect::OfSize(6, 4)));
    // This appends to a file that already holds two frames, and shows that a frame smaller than
    // the screen is accepted.
    EXPECT_TRUE(Append(OutputRect::OfSize(2, 1)));
    EXPECT_TRUE(prompt.messages.empty());
    const auto decoded = ReadWithGiflib(target);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.frames.size(), 3u);
}

TEST_F(GifAppend, FileThatCannotBeReadIsRefused) {
    for (const std::string& path : {dir.File("missing.gif"), dir.File("short.gif")}) {
        // The global table runs from byte 13 to 781, so a file of 700 bytes ends inside it.
        if (path == dir.File("short.gif"))
            testing_support::WriteFileBytes(path, std::vector<uint8_t>(old.begin(), old.begin() + 700));
        prompt.messages.clear();
        GifWriter writer;
        EXPECT_FALSE(ShowUserFailure(prompt, writer.StartAppend(doc, path, OutputRect::OfSize(6, 4))));
        ASSERT_EQ(prompt.messages.size(), 1u);
        // A match at position 0 means the message starts with this text; what follows it is left
        // open.
        EXPECT_EQ(prompt.messages[0].rfind("書き込みファイルがオープンできません", 0), 0u)
            << prompt.messages[0];
        EXPECT_FALSE(doc.m_hOutDC);
    }
    // A refused append must not create the file it failed to find.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.gif")));
}

TEST(GifWriter, NewFileThatCannotBeCreatedFailsSilently) {
    TempDir dir;
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Indexed(2, 2, [](int, int) { return 1u; })}));
    GifWriter writer;
    // No prompt is involved here: the failure shows only in the return value. The missing folders
    // are not created either.
    EXPECT_FALSE(writer.StartNew(doc, dir.File("no/such/folder.gif"), OutputRect::OfSize(2, 2)));
    EXPECT_FALSE(doc.m_hOutDC);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(GifWriter, TargetKeepsItsOldContentsUntilTheTrailerIsWritten) {
    TempDir dir;
    const std::string target = dir.File("t.gif");
    testing_support::WriteFileBytes(target, {1, 2, 3});
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Indexed(4, 4, [](int x, int) { return uint32_t(x); })}));
    GifWriter writer;
    ASSERT_TRUE(writer.StartNew(doc, target, OutputRect::OfSize(4, 4)));
    ASSERT_TRUE(writer.WriteFrame(doc, OutputRect::OfSize(4, 4)));
    // The frame is already written, yet the target still has its old bytes; only Finish puts the
    // new contents in place.
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(writer.Finish(doc));
    EXPECT_TRUE(ReadWithGiflib(target).ok);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "no temporary file left";
}

} // namespace
