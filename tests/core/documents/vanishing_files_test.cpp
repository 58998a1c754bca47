// Files that change between the open and a later frame load: cut short, removed, replaced by a
// folder. The load fails (or reads what is left, where the format allows it) and the picture shown
// stays as it was.

#include "documents/BmpDoc.h"
#include "documents/GifDoc.h"
#include "documents/PinoDoc.h"

#include "gif_test_files.h"
#include "pino_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

using gif_test::DocFixture;
using gif_test::FrameColors;
using gif_test::FramePixels;
using gif_test::GifBuilder;
using gif_test::ImageBlock;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

// Numbers the pixels row by row from start, so Counting(6, 4, 1) holds 1 to 24 and Counting(6, 4,
// 50) holds 50 to 73. The two ranges do not meet, which makes a single pixel from the wrong frame
// visible. A width or height of 0 gives an image without pixels.
ImageBlock Counting(int width, int height, uint8_t start) {
    ImageBlock image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width * height));
    std::iota(image.pixels.begin(), image.pixels.end(), start);
    return image;
}

// Sets the frame number by hand and calls LoadFrame itself, so that the test gets the result of
// the load and not just the picture left behind.
bool Load(CFrameDoc& doc, int frame) {
    doc.m_nCurFrame = frame;
    return doc.LoadFrame().IsOk();
}

// The new size must be below the present one. A failed ASSERT leaves this function only: the test
// is marked as failed but goes on with the file uncut.
void Cut(const std::string& path, size_t size) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_LT(size, bytes.size());
    bytes.resize(size);
    WriteFileBytes(path, bytes);
}

// The path still exists afterwards but no longer names a readable file. The file has to go first,
// as a folder cannot be made where a file still stands.
void ReplaceByFolder(const std::string& path) {
    fs::remove(path);
    fs::create_directory(path);
}

TEST(VanishingFiles, GifCutRemovedOrReplacedAfterTheScanKeepsThePicture) {
    GifBuilder gif;
    gif.Screen(6, 4).Control(0x04).Image(Counting(6, 4, 1));
    // Taken before the second frame's control block is added, so it is where that frame begins. A
    // cut 12 bytes further leaves the 8-byte control block and 4 of the 10 bytes of the image
    // descriptor.
    const size_t second = gif.Offset();
    gif.Control(0x08).Image(Counting(6, 4, 50)).Trailer();

    for (const std::string change : {"cut in the second frame's header", "removed", "a folder"}) {
        DocFixture fx;
        CGifDoc doc(fx.env);
        const std::string path = fx.Write(gif.Data());
        ASSERT_TRUE(doc.OnOpenDocument(path)) << change;
        ASSERT_EQ(doc.m_nFrameCount, 2);
        // Pixels, colours and flags are compared after the failed load. The frames carry different
        // flags, 0x04 and 0x08, so a load that took over the second frame's flags before failing
        // would show.
        const std::vector<uint8_t> pixels = FramePixels(doc.m_image);
        const std::vector<RgbQuad> colors = FrameColors(doc.m_image);
        if (change == "removed")
            fs::remove(path);
        else if (change == "a folder")
            ReplaceByFolder(path);
        else
            Cut(path, second + 12);
        EXPECT_FALSE(Load(doc, 1)) << change;
        EXPECT_EQ(FramePixels(doc.m_image), pixels) << change;
        EXPECT_EQ(FrameColors(doc.m_image), colors) << change;
        EXPECT_EQ(doc.m_nFrameGifFlags, 0x04) << change;
        doc.OnCloseDocument();
        EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
    }
}

TEST(VanishingFiles, GifFrameWithoutPixelsLeavesThePreviousOne) {
    GifBuilder gif;
    gif.Screen(6, 4).Control(0x04).Image(Counting(6, 4, 1));
    // Three ways to have no pixels: both sides zero, only the height, only the width. Such frames
    // still count, which makes four frames with the full one.
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 3}}) {
        ImageBlock empty = Counting(width, height, 0);
        gif.Control(0x08).Image(empty);
    }
    gif.Trailer();
    DocFixture fx;
    CGifDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(fx.Write(gif.Data())));
    ASSERT_EQ(doc.m_nFrameCount, 4);
    for (int frame : {1, 2, 3}) {
        EXPECT_FALSE(Load(doc, frame)) << frame;
        EXPECT_EQ(FramePixels(doc.m_image), Counting(6, 4, 1).pixels) << frame;
        EXPECT_EQ(doc.m_nFrameGifFlags, 0x04) << frame;
    }

    // A file whose first frame has no pixels has nothing to show.
    GifBuilder first;
    first.Screen(6, 4).Image(Counting(0, 0, 0)).Image(Counting(6, 4, 1)).Trailer();
    CGifDoc other(fx.env);
    // Written under a second name, since doc still has the first file open. The refused document
    // must not be counted, so the one open document below is doc.
    EXPECT_FALSE(other.OnOpenDocument(fx.Write(first.Data(), "first.gif")));
    EXPECT_EQ(fx.counters.m_nOpenDocs, 1);
}

TEST(VanishingFiles, BmpCutOrRemovedAfterTheOpenKeepsThePicture) {
    for (const std::string change :
         {"rewritten one byte short", "cut into the header", "removed", "a folder"}) {
        DocFixture fx;
        const std::string path = fx.dir.File("p.bmp");
        // With five pixels to a row, 10 * y + x gives 0 to 4, 10 to 14 and 20 to 24: no two pixels
        // are alike, and none is the 200 written later.
        pino_test::WriteIndexedBmp(path, 5, 3, [](int x, int y) { return uint8_t(10 * y + x); });
        CBmpDoc doc(fx.env);
        ASSERT_TRUE(doc.OnOpenDocument(path)) << change;
        const std::vector<uint8_t> bits = pino_test::PictureBits(doc.m_image);
        if (change == "removed") {
            fs::remove(path);
        } else if (change == "a folder") {
            ReplaceByFolder(path);
        } else if (change == "cut into the header") {
            // A BMP file header takes 14 bytes, so 20 leaves just 6 bytes of the info header
            // behind it.
            Cut(path, 20);
        } else {
            // Other pixels, the last byte missing: none of them may reach the picture.
            pino_test::WriteIndexedBmp(path, 5, 3, [](int, int) { return uint8_t(200); });
            Cut(path, fs::file_size(path) - 1);
        }
        EXPECT_FALSE(Load(doc, 0)) << change;
        EXPECT_EQ(pino_test::PictureBits(doc.m_image), bits) << change;
    }
}

TEST(VanishingFiles, ScriptFrameFileGoneAfterTheOpenKeepsThePictureShown) {
    // Declared first, so it notes the folder before the open changes it and puts it back last,
    // after the document and the fixture are gone.
    pino_test::CurrentDirectoryGuard guard;
    DocFixture fx;
    pino_test::WriteFlatBmp(fx.dir.File("a.bmp"), 11);
    pino_test::WriteFlatBmp(fx.dir.File("b.bmp"), 22);
    pino_test::WriteFlatBmp(fx.dir.File("c.bmp"), 33);
    // Frames 0 and 3 share a.bmp, so that file can be cut later and read again through frame 3.
    const std::string script =
        "10 START a.bmp 100\n20 SHOW b.bmp 100\n30 SHOW c.bmp 100\n40 SHOW a.bmp 100\n";
    const std::string path = fx.Write(std::vector<uint8_t>(script.begin(), script.end()), "s.txt");
    CPinoDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(doc.m_nFrameCount, 4);
    EXPECT_EQ(pino_test::ShownIndex(doc.m_image), 11);

    fs::remove(fx.dir.File("b.bmp"));
    ReplaceByFolder(fx.dir.File("c.bmp"));
    doc.PositionFrame(1);
    EXPECT_EQ(pino_test::ShownIndex(doc.m_image), 11);
    doc.PositionFrame(2);
    EXPECT_EQ(pino_test::ShownIndex(doc.m_image), 11);

    // Cut behind its header: the pixels that are left are read, the rest stay.
    pino_test::WriteFlatBmp(fx.dir.File("b.bmp"), 44);
    // Showing 44 first matters: with 11 still on display, the pixels kept from the old picture
    // could not be told from those read from a.bmp.
    doc.PositionFrame(1);
    EXPECT_EQ(pino_test::ShownIndex(doc.m_image), 44);
    // Two pixels remain behind the headers and the palette: bytes 0 and 1 become 11, and byte 2
    // keeps the 44 of the picture before.
    Cut(fx.dir.File("a.bmp"), doc.m_dwPixelOffset + 2);
    doc.PositionFrame(3);
    const std::vector<uint8_t> bits = pino_test::PictureBits(doc.m_image);
    ASSERT_GE(bits.size(), 3u);
    EXPECT_EQ(bits[0], 11);
    EXPECT_EQ(bits[1], 11);
    EXPECT_EQ(bits[2], 44);
    doc.OnCloseDocument();
    EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
}

} // namespace
