#include "documents/GifDoc.h"

#include "gif_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

using gif_test::DocFixture;
using gif_test::FrameColors;
using gif_test::FramePixels;
using gif_test::GifBuilder;
using gif_test::ImageBlock;
using gif_test::TableColor;

namespace {

const std::string kTruncatedMessage = "ファイルが壊れている可能性があります。処理を続けますか？";
const std::string kNot256Message = "256色以外のGIFファイルはサポートされていません。";

// A frame of the given size whose pixels count up from start.
ImageBlock Counting(int width, int height, uint8_t start = 0, int left = 0, int top = 0) {
    ImageBlock image;
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width * height));
    std::iota(image.pixels.begin(), image.pixels.end(), start);
    return image;
}

ImageBlock Solid(int width, int height, uint8_t value) {
    ImageBlock image = Counting(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), value);
    return image;
}

bool Load(CGifDoc& doc, int frame) {
    doc.m_nCurFrame = frame;
    return doc.LoadFrame().IsOk();
}

// Descriptors of this process open on the file.
int OpenDescriptorsTo(const std::string& path) {
    int count = 0;
    const auto target = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == target)
            ++count;
    }
    return count;
}

std::vector<RgbQuad> GlobalTable() {
    std::vector<RgbQuad> table;
    for (int i = 0; i < 256; ++i)
        table.push_back(TableColor(i));
    return table;
}

TEST(GifDoc, OpensWithTheFilesSettingsOffsetsAndFrames) {
    DocFixture fx;
    GifBuilder gif;
    gif.Screen(16, 8, 0xF7, 9).Loop();
    const size_t offset0 = gif.Offset();
    gif.Control(0x04, 10, 3).Image(Counting(16, 8, 10));
    const size_t offset1 = gif.Offset();
    ImageBlock local = Counting(5, 2, 0, 3, 5);
    local.localEntries = 4;
    local.minCodeSize = 2;
    for (uint8_t& p : local.pixels)
        p &= 3;
    gif.Control(0x00, 20, 4).Image(local);
    const size_t offset2 = gif.Offset();
    gif.Control(0x19, 0, 7).Image(Counting(3, 3, 200, 1, 1)).Trailer();

    CGifDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(fx.Write(gif.Data(), "anim.v2.gif")));
    EXPECT_TRUE(fx.prompt.messages.empty());
    EXPECT_EQ(fx.counters.m_nOpenDocs, 1);
    EXPECT_EQ(doc.m_strTitle, "anim.v2");
    EXPECT_EQ(doc.m_nScreenWidth, 16);
    EXPECT_EQ(doc.m_nScreenHeight, 8);
    ASSERT_EQ(doc.m_nFrameCount, 3);
    EXPECT_EQ(doc.m_frameOffsets[0], offset0);
    EXPECT_EQ(doc.m_frameOffsets[1], offset1);
    EXPECT_EQ(doc.m_frameOffsets[2], offset2);
    // The interval is the last non-zero delay; flags and transparency come from the last extension.
    EXPECT_EQ(doc.m_nPlayInterval, 200);
    EXPECT_EQ(doc.m_save.nInterval, 200);
    EXPECT_EQ(doc.m_save.nGifFlags, 0x09);
    EXPECT_EQ(doc.m_save.nTransparent, 7);
    EXPECT_EQ(doc.m_save.nBackground, 9);
    const std::vector<RgbQuad> global = GlobalTable();
    EXPECT_EQ(std::vector<RgbQuad>(doc.m_globalPalette, doc.m_globalPalette + 256), global);
    EXPECT_EQ(std::vector<RgbQuad>(doc.m_outputPalette, doc.m_outputPalette + 256), global);
    EXPECT_EQ(std::vector<RgbQuad>(doc.m_pOutHeader->bmiColors, doc.m_pOutHeader->bmiColors + 256), global);
    EXPECT_EQ(BlockSize(doc.m_image.hBits), 16u * 8u);

    EXPECT_EQ(FramePixels(doc.m_image), Counting(16, 8, 10).pixels);
    EXPECT_EQ(FrameColors(doc.m_image), global);
    EXPECT_EQ(doc.m_nFrameGifFlags, 0x04);

    // A local table of 4 entries, the rest of the frame's table 0, at its place on the screen.
    ASSERT_TRUE(Load(doc, 1));
    {
        LockedFrame frame(doc.m_image);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame.Info()->bmiHeader.biWidth, 5);
        EXPECT_EQ(frame.Info()->bmiHeader.biHeight, 2);
        EXPECT_EQ(frame.Info()->bmiHeader.biSizeImage, 16u);
        EXPECT_EQ(frame.Info()->bmiHeader.biBitCount, 8);
    }
    std::vector<RgbQuad> localColors(256);
    for (int i = 0; i < 4; ++i)
        localColors[size_t(i)] = TableColor(i, 100);
    EXPECT_EQ(FrameColors(doc.m_image), localColors);
    EXPECT_EQ(FramePixels(doc.m_image), local.pixels);
    EXPECT_EQ(doc.m_nFrameLeft, 3);
    EXPECT_EQ(doc.m_nFrameTop, 5);
    EXPECT_EQ(doc.m_nFrameGifFlags, 0);

    ASSERT_TRUE(Load(doc, 2));
    EXPECT_EQ(FramePixels(doc.m_image), Counting(3, 3, 200).pixels);
    EXPECT_EQ(FrameColors(doc.m_image), global);
    EXPECT_EQ(doc.m_nFrameGifFlags, 0x09);
    EXPECT_EQ(doc.m_nFrameLeft, 1);

    EXPECT_FALSE(Load(doc, 3));
    EXPECT_FALSE(Load(doc, -1));
    doc.OnCloseDocument();
    EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
}

TEST(GifDoc, WithoutNonZeroDelayThePlaybackIntervalStaysAt100) {
    DocFixture fx;
    GifBuilder gif;
    gif.Screen(2, 2).Control(0x00, 0).Image(Solid(2, 2, 1)).Image(Solid(2, 2, 2)).Trailer();
    CGifDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(fx.Write(gif.Data())));
    EXPECT_EQ(doc.m_nFrameCount, 2);
    EXPECT_EQ(doc.m_nPlayInterval, 100);
    EXPECT_EQ(doc.m_save.nInterval, 100);
}

TEST(GifDoc, ControlExtensionsCountFramesAndOtherExtensionsDoNot) {
    DocFixture fx;
    GifBuilder gif;
    gif.Screen(4, 2);
    const size_t first = gif.Offset();
    gif.Control(0x04, 5);
    const size_t second = gif.Offset();
    gif.Control(0x08, 6).Image(Counting(4, 2, 1));
    const size_t third = gif.Offset();
    gif.Control(0x01, 7).Comment("between").Loop().Image(Counting(4, 2, 50));
    gif.Comment("before an image without extension");
    const size_t fourth = gif.Offset(); // the image separator
    gif.Image(Counting(4, 2, 90)).Trailer();

    CGifDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(fx.Write(gif.Data())));
    ASSERT_EQ(doc.m_nFrameCount, 4);
    EXPECT_EQ(doc.m_frameOffsets[0], first);
    EXPECT_EQ(doc.m_frameOffsets[1], second);
    EXPECT_EQ(doc.m_frameOffsets[2], third);
    EXPECT_EQ(doc.m_frameOffsets[3], fourth);

    // Two extensions before one image: both frames show it, with the last extension's flags.
    EXPECT_EQ(FramePixels(doc.m_image), Counting(4, 2, 1).pixels);
    EXPECT_EQ(doc.m_nFrameGifFlags, 0x08);
    ASSERT_TRUE(Load(doc, 1));
    EXPECT_EQ(FramePixels(doc.m_image), Counting(4, 2, 1).pixels);
    EXPECT_EQ(doc.m_nFrameGifFlags, 0x08);
    ASSERT_TRUE(Load(doc, 2));
    EXPECT_EQ(FramePixels(doc.m_image), Counting(4, 2, 50).pixels);
    EXPECT_EQ(doc.m_nFrameGifFlags, 0x01);
    // The comment is skipped, the frame has no extension of its own: its flags stay.
    ASSERT_TRUE(Load(doc, 3));
    EXPECT_EQ(FramePixels(doc.m_image), Counting(4, 2, 90).pixels);
    EXPECT_EQ(doc.m_nFrameGifFlags, 0x01);
    ASSERT_TRUE(Load(doc, 0));
    EXPECT_EQ(doc.m_nFrameGifFlags, 0x08);
    ASSERT_TRUE(Load(doc, 3));
    EXPECT_EQ(doc.m_nFrameGifFlags, 0x08);
}

TEST(GifDoc, InterlacedThreeRowFrameFillsRowsZeroTwoOne) {
    DocFixture fx;
    ImageBlock image = Counting(2, 3);
    image.interlaced = true;
    image.pixels = {10, 10, 20, 20, 30, 30}; // data rows a, b, c
    GifBuilder gif;
    gif.Screen(2, 3).Image(image).Trailer();
    CGifDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(fx.Write(gif.Data())));
    EXPECT_EQ(FramePixels(doc.m_image), (std::vector<uint8_t>{10, 10, 30, 30, 20, 20}));
}

TEST(GifDoc, GlobalTablesOtherThan256EntriesAndNoGlobalTableAreRefusedSayingWhich) {
    const std::string noTable = kGifNoGlobalTableMessage;
    const struct {
        uint8_t packed;
        const std::string& prompt;
        const char* status;
    } cases[] = {
        {0xF3, kNot256Message, "not a GIF of 256 global colours"},
        {0x80, kNot256Message, "not a GIF of 256 global colours"},
        // The table flag clear: the size bits describe no table, whatever they hold.
        {0x00, noTable, "a GIF without a global colour table"},
        {0x07, noTable, "a GIF without a global colour table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.packed));
        DocFixture fx;
        GifBuilder gif;
        gif.Screen(4, 4, c.packed).Image(Solid(4, 4, 1)).Trailer();
        CGifDoc doc(fx.env);
        const Status opened = doc.OnOpenDocument(fx.Write(gif.Data()));
        EXPECT_FALSE(opened);
        EXPECT_EQ(opened.Message(), c.status);
        EXPECT_EQ(fx.prompt.messages, std::vector<std::string>{c.prompt});
        doc.OnCloseDocument();
        EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
    }
}

// A file that ends behind a Graphic Control Extension (at the trailer or without one) counts a
// frame for it; that frame shows the frame before it, loaded in order or on its own.
TEST(GifDoc, LastControlExtensionWithoutAnImageShowsTheFrameBefore) {
    for (const bool trailer : {true, false}) {
        SCOPED_TRACE(trailer ? "at the trailer" : "at the end of the file");
        GifBuilder gif;
        gif.Screen(8, 6).Control(0x04, 5).Image(Counting(8, 6, 1));
        gif.Control(0x08, 5).Image(Counting(3, 2, 60, 4, 3)).Control(0x01, 5).Control(0x02, 5);
        if (trailer)
            gif.Trailer();
        DocFixture fx;
        fx.prompt.answer = PromptAnswer::Yes;
        CGifDoc doc(fx.env);
        ASSERT_TRUE(doc.OnOpenDocument(fx.Write(gif.Data())));
        ASSERT_EQ(doc.m_nFrameCount, 4);
        for (const int frame : {3, 2, 1, 2, 3}) {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(Load(doc, 0));
            ASSERT_TRUE(Load(doc, frame));
            EXPECT_EQ(doc.m_nCurFrame, frame);
            EXPECT_EQ(FramePixels(doc.m_image), Counting(3, 2, 60).pixels);
            EXPECT_EQ(doc.m_nFrameLeft, 4);
            EXPECT_EQ(doc.m_nFrameTop, 3);
            EXPECT_EQ(doc.m_nFrameGifFlags, 0x08);
        }
    }
}

TEST(GifDoc, ScreenAndFramesWithoutPixelsAreRefusedSayingSo) {
    GifBuilder gif;
    gif.Screen(0, 0).Image(Counting(0, 0)).Trailer();
    DocFixture fx;
    CGifDoc doc(fx.env);
    const Status opened = doc.OnOpenDocument(fx.Write(gif.Data()));
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.Code(), StatusCode::NoMemory);
    EXPECT_EQ(opened.Message(), "the logical screen and every frame are 0 pixels in size");
}

TEST(GifDoc, TruncatedFileAsksAndOpensWithTheFramesFoundOnYes) {
    // Frame 0 all 1; frame 1 all 2 behind an extension, cut at several places.
    GifBuilder gif;
    gif.Screen(8, 4).Image(Solid(8, 4, 1));
    const size_t control = gif.Offset();
    gif.Control(0x05, 0);
    const size_t descriptor = gif.Offset();
    gif.Image(Solid(8, 4, 2));
    const size_t end = gif.Offset();
    gif.Trailer();
    // 12 bytes of data (behind the code size and the first length byte) hold ten 9-bit codes:
    // Clear and nine pixels.
    const size_t inData = descriptor + 10 + 1 + 1 + 12;

    struct Cut {
        const char* where;
        size_t size;
        bool secondFrameLoads;
        std::vector<uint8_t> secondFrame;
    };
    std::vector<uint8_t> partial(32, 1);
    std::fill(partial.begin(), partial.begin() + 9, 2);
    const Cut cuts[] = {
        {"inside the extension", control + 4, false, {}},
        {"inside the descriptor", descriptor + 5, false, {}},
        {"inside the data", inData, true, partial},
        {"before the trailer", end, true, std::vector<uint8_t>(32, 2)},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.where);
        const std::vector<uint8_t> bytes(gif.Data().begin(), gif.Data().begin() + long(cut.size));
        {
            DocFixture fx;
            fx.prompt.answer = PromptAnswer::No;
            CGifDoc doc(fx.env);
            EXPECT_FALSE(doc.OnOpenDocument(fx.Write(bytes)));
            EXPECT_EQ(fx.prompt.messages, std::vector<std::string>{kTruncatedMessage});
            doc.OnCloseDocument();
            EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
        }
        DocFixture fx;
        CGifDoc doc(fx.env);
        ASSERT_TRUE(doc.OnOpenDocument(fx.Write(bytes)));
        EXPECT_EQ(fx.prompt.messages, std::vector<std::string>{kTruncatedMessage});
        ASSERT_EQ(doc.m_nFrameCount, 2);
        EXPECT_EQ(FramePixels(doc.m_image), std::vector<uint8_t>(32, 1));
        EXPECT_EQ(Load(doc, 1), cut.secondFrameLoads);
        // What the data does not reach keeps the bytes of the frame decoded before; a frame that
        // does not load leaves the picture as it was.
        EXPECT_EQ(FramePixels(doc.m_image),
                  cut.secondFrameLoads ? cut.secondFrame : std::vector<uint8_t>(32, 1));
        EXPECT_EQ(doc.m_nFrameGifFlags, cut.secondFrameLoads ? 0x05 : 0);
    }
}

TEST(GifDoc, FileWithoutAnImageFailsToOpen) {
    GifBuilder onlyTrailer, onlyComment, onlyControl;
    onlyTrailer.Screen(4, 4).Trailer();
    onlyComment.Screen(4, 4).Comment("nothing to see").Trailer();
    onlyControl.Screen(4, 4).Control(0x04, 10).Trailer();
    for (const GifBuilder* gif : {&onlyTrailer, &onlyComment, &onlyControl}) {
        DocFixture fx;
        CGifDoc doc(fx.env);
        EXPECT_FALSE(doc.OnOpenDocument(fx.Write(gif->Data())));
        EXPECT_TRUE(fx.prompt.messages.empty());
        doc.OnCloseDocument();
        EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
    }
}

// Without the option; the open says that only the first 1024 frames are shown.
TEST(GifDoc, FramesAfterThe1024thChangeNothing) {
    GifBuilder gif;
    gif.Screen(4, 4);
    for (int i = 0; i < 1024; ++i)
        gif.Control(0x04, 3, 1).Image(Solid(1, 1, uint8_t(i)));
    // Walked to the trailer, but their offsets, delays, flags and sizes are not taken.
    ImageBlock large;
    large.width = large.height = 1000;
    large.pixels = {7};
    for (int i = 0; i < 6; ++i)
        gif.Control(0x09, 50, 2).Image(large);
    gif.Image(large).Trailer();
    DocFixture fx;
    CGifDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(fx.Write(gif.Data())));
    EXPECT_EQ(fx.prompt.messages, std::vector<std::string>{kGifFirstFramesMessage});
    EXPECT_EQ(doc.m_nFrameCount, 1024);
    EXPECT_EQ(doc.m_nPlayInterval, 30);
    EXPECT_EQ(doc.m_save.nGifFlags, 0x04);
    EXPECT_EQ(doc.m_save.nTransparent, 1);
    EXPECT_EQ(BlockSize(doc.m_image.hBits), 16u);
    ASSERT_TRUE(Load(doc, 1023));
    EXPECT_EQ(FramePixels(doc.m_image), std::vector<uint8_t>{uint8_t(1023)});
}

TEST(GifDoc, FramesLargerThanTheScreenOrOutsideItDecodeWhole) {
    GifBuilder gif;
    gif.Screen(4, 3)
        .Image(Solid(4, 3, 1))
        .Image(Counting(21, 10, 0, 2, 1))
        .Image(Counting(6, 6, 9, 65530, 65533));
    gif.Trailer();
    DocFixture fx;
    CGifDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(fx.Write(gif.Data())));
    // The block holds the largest frame.
    EXPECT_EQ(BlockSize(doc.m_image.hBits), 24u * 10u);
    ASSERT_TRUE(Load(doc, 1));
    EXPECT_EQ(FramePixels(doc.m_image), Counting(21, 10).pixels);
    ASSERT_TRUE(Load(doc, 2));
    EXPECT_EQ(FramePixels(doc.m_image), Counting(6, 6, 9).pixels);
    EXPECT_EQ(doc.m_nFrameLeft, 65530);
    EXPECT_EQ(doc.m_nFrameTop, 65533);
}

TEST(GifDoc, FrameThatDoesNotLoadLeavesTheDocumentAsItWas) {
    GifBuilder gif;
    gif.Screen(4, 4).Control(0x04).Image(Counting(4, 4, 3));
    ImageBlock badCodeSize = Solid(2, 2, 1);
    badCodeSize.minCodeSize = 12;
    gif.Control(0x08).Image(badCodeSize).Control(0x01).Trailer();
    DocFixture fx;
    CGifDoc doc(fx.env);
    const std::string path = fx.Write(gif.Data());
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(doc.m_nFrameCount, 3);
    const std::vector<RgbQuad> colors = FrameColors(doc.m_image);
    for (int frame : {1, 2}) {
        EXPECT_FALSE(Load(doc, frame)) << frame;
        EXPECT_EQ(FramePixels(doc.m_image), Counting(4, 4, 3).pixels);
        EXPECT_EQ(FrameColors(doc.m_image), colors);
        EXPECT_EQ(doc.m_nFrameGifFlags, 0x04);
    }

    // The file replaced by one whose frame no longer fits the block sized when it was opened.
    GifBuilder larger;
    larger.Screen(4, 4).Control(0x04).Image(Counting(40, 40));
    testing_support::WriteFileBytes(path, larger.Data());
    EXPECT_FALSE(Load(doc, 0));
    EXPECT_EQ(FramePixels(doc.m_image), Counting(4, 4, 3).pixels);
}

TEST(GifDoc, KeepsNoFileOpenBetweenCalls) {
    GifBuilder gif;
    ImageBlock badCodeSize = Solid(4, 4, 3);
    badCodeSize.minCodeSize = 12;
    gif.Screen(4, 4).Image(Solid(4, 4, 1)).ImageWithData(badCodeSize, gif_test::SubBlocks({1, 2}));
    gif.Image(Solid(4, 4, 2)).Control(0x04).Trailer();
    DocFixture fx;
    CGifDoc doc(fx.env);
    const std::string path = fx.Write(gif.Data());
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(OpenDescriptorsTo(path), 0);
    EXPECT_FALSE(Load(doc, 1));
    EXPECT_EQ(OpenDescriptorsTo(path), 0);
    EXPECT_TRUE(Load(doc, 2));
    EXPECT_EQ(OpenDescriptorsTo(path), 0);
    EXPECT_TRUE(Load(doc, 3)); // an extension and no image: the frame before
    EXPECT_EQ(OpenDescriptorsTo(path), 0);
}

// What a loaded frame leaves in the document: the status, the whole pixel block (padding and all),
// the picture's header and colours, the placement and the flags.
struct LoadedState {
    StatusCode code = StatusCode::Ok;
    std::vector<uint8_t> block;
    int32_t width = 0, height = 0;
    uint32_t sizeImage = 0;
    std::vector<RgbQuad> colors;
    int32_t left = 0, top = 0, flags = 0;

    bool operator==(const LoadedState& other) const {
        return code == other.code && block == other.block && width == other.width && height == other.height &&
               sizeImage == other.sizeImage && left == other.left && top == other.top &&
               flags == other.flags && colors.size() == other.colors.size() &&
               std::equal(colors.begin(), colors.end(), other.colors.begin(),
                          [](const RgbQuad& a, const RgbQuad& b) {
                              return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen &&
                                     a.rgbBlue == b.rgbBlue;
                          });
    }
};

LoadedState LoadState(CGifDoc& doc, int frame) {
    LoadedState state;
    doc.m_nCurFrame = frame;
    state.code = doc.LoadFrame().Code();
    LockedFrame picture(doc.m_image);
    const uint8_t* bits = picture.Bits();
    state.block.assign(bits, bits + BlockSize(doc.m_image.hBits));
    state.width = picture.Info()->bmiHeader.biWidth;
    state.height = picture.Info()->bmiHeader.biHeight;
    state.sizeImage = picture.Info()->bmiHeader.biSizeImage;
    state.colors = FrameColors(doc.m_image);
    state.left = doc.m_nFrameLeft;
    state.top = doc.m_nFrameTop;
    state.flags = doc.m_nFrameGifFlags;
    return state;
}

TEST(GifDoc, FramesDecodedAheadLeaveTheDocumentAsLoadingEachDoes) {
    // Sizes and places that change, odd widths (padded rows), an interlaced frame with a table of
    // its own, frames without a control extension (the flags of the one before stay), frames whose
    // data ends or breaks early (the pixels not reached keep the bytes of the frame before), and
    // one that does not load.
    GifBuilder gif;
    gif.Screen(8, 8).Control(0x04).Image(Counting(5, 3));
    ImageBlock interlaced = Counting(7, 11);
    interlaced.interlaced = true;
    interlaced.localEntries = 16;
    interlaced.minCodeSize = 4;
    for (uint8_t& p : interlaced.pixels)
        p &= 0x0F;
    gif.Image(interlaced).Control(0x08).Image(Counting(3, 9, 50, 2, 1));
    const ImageBlock shortData = Counting(6, 6, 9);
    gif.Control(0x01).ImageWithData(
        shortData, gif_test::SubBlocks(
                       gif_test::PlainLzw(8, {shortData.pixels.begin(), shortData.pixels.begin() + 20})));
    ImageBlock badCodeSize = Solid(2, 2, 1);
    badCodeSize.minCodeSize = 12;
    gif.Control(0x0C)
        .Image(badCodeSize)
        .Image(Counting(8, 8, 7))
        .Comment("x")
        .Control(0x0C)
        .Image(Solid(9, 2, 3));
    // A code above the next free one after five pixels.
    gif_test::CodePacker broken;
    broken.Put(256, 9);
    for (unsigned p : {1u, 2u, 3u, 4u, 5u})
        broken.Put(p, 9);
    broken.Put(400, 9);
    gif.Control(0x00).ImageWithData(Solid(4, 4, 0), gif_test::SubBlocks(broken.Finish()));
    gif.Image(Counting(5, 7, 30, 1, 1)).Trailer();

    DocFixture fx;
    const std::string path = fx.Write(gif.Data());
    CGifDoc plain(fx.env), ahead(fx.env);
    ASSERT_TRUE(plain.OnOpenDocument(path));
    ASSERT_TRUE(ahead.OnOpenDocument(path));
    ASSERT_EQ(plain.m_nFrameCount, 9);
    const int last = plain.m_nFrameCount - 1;

    // Every frame in order, then one out of order once all have been taken.
    ASSERT_TRUE(ahead.DecodeAhead(1, last, 3));
    for (int frame = 1; frame <= last; ++frame)
        ASSERT_TRUE(LoadState(plain, frame) == LoadState(ahead, frame)) << "frame " << frame;
    EXPECT_EQ(ahead.FramesTakenAhead(), 5); // all but the short, the broken and the refused frames
    ASSERT_TRUE(LoadState(plain, 2) == LoadState(ahead, 2));

    // A frame out of the order ends the decoding ahead; the frames after it are read as before.
    ASSERT_TRUE(ahead.DecodeAhead(1, last, 2));
    for (int frame : {1, 2, 5, 6, 7, 8})
        ASSERT_TRUE(LoadState(plain, frame) == LoadState(ahead, frame)) << "frame " << frame;
    EXPECT_EQ(ahead.FramesTakenAhead(), 2);

    // One worker serves as well; none, or a range of one frame, decodes nothing ahead.
    ASSERT_TRUE(ahead.DecodeAhead(5, last, 1));
    for (int frame = 5; frame <= last; ++frame)
        ASSERT_TRUE(LoadState(plain, frame) == LoadState(ahead, frame)) << "frame " << frame;
    EXPECT_EQ(ahead.FramesTakenAhead(), 3);
    EXPECT_FALSE(ahead.DecodeAhead(1, last, 0));
    EXPECT_FALSE(ahead.DecodeAhead(4, 4, 4));
    EXPECT_FALSE(ahead.IsDecodingAhead());
    EXPECT_EQ(OpenDescriptorsTo(path), 0);
}

} // namespace
