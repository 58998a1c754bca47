// Broken and hostile GIF files: each fails to open, or opens with the frames it has, and every frame
// then loads or fails without harm.

#include "documents/GifDoc.h"

#include "gif_test_files.h"

#include <gtest/gtest.h>

using gif_test::DocFixture;
using gif_test::FramePixels;
using gif_test::GifBuilder;
using gif_test::ImageBlock;
using gif_test::SubBlocks;

namespace {

// Compared as a whole with the recorded prompt, so it must match the document's wording character
// for character.
const std::string kTruncated = "ファイルが壊れている可能性があります。処理を続けますか？";

ImageBlock Block(int width, int height, uint8_t value = 1) {
    ImageBlock image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width * height), value);
    return image;
}

// Signature, screen descriptor and a global table of 256 entries, 6 + 7 + 768 = 781 bytes, with
// nothing behind them.
std::vector<uint8_t> Head(int width = 4, int height = 4) {
    GifBuilder gif;
    gif.Screen(width, height);
    return gif.Data();
}

// size must not exceed the length of bytes, since the end iterator is computed without a check.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t size) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(size));
}

// Takes a by value, so pieces such as noData can be extended for several cases and stay unchanged
// themselves.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// opens and asks are independent: a file that ends behind its global table asks, and still fails
// after Yes because it has no frame.
struct BrokenCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;                           // with the truncation question answered Yes
    bool asks;                            // the truncation question is asked
    int frames = 0;                       // frames when it opens
    std::vector<uint8_t> firstFrame = {}; // frame 0's pixels when it opens, if checked
};

std::vector<BrokenCase> Cases() {
    // The trailer is the single last byte, so cutting at size() - 1 leaves a whole frame without a
    // trailer.
    const std::vector<uint8_t> frame = GifBuilder().Screen(4, 4).Image(Block(4, 4)).Trailer().Data();
    ImageBlock huge = Block(1, 1);
    // Enlarged only after the block is built: Block multiplies the sides as int, and 65535 * 65535
    // = 4294836225 does not fit. The data stays that of one pixel.
    huge.width = huge.height = 65535;
    ImageBlock zeroWidth = Block(1, 1);
    zeroWidth.width = 0;
    ImageBlock local = Block(2, 2);
    // The 16 entries take 48 bytes behind the 10-byte descriptor. The cut at 13 + 768 + 10 + 20 =
    // 811 keeps 20 of them.
    local.localEntries = 16;
    local.minCodeSize = 4;
    const std::vector<uint8_t> withLocal = GifBuilder().Screen(4, 4).Image(local).Trailer().Data();
    ImageBlock codeSize = Block(2, 2);
    // A 4 x 4 frame's descriptor and code size, and nothing behind them.
    const std::vector<uint8_t> noData = GifBuilder().Screen(4, 4).ImageWithData(Block(4, 4), {}).Data();

    // Where data stops early, the expected pixels not reached are 0. In the last case 256 clears
    // the table and 9 gives the first pixel; 300 is then beyond the next free code, 258, so
    // decoding ends at {9, 0, 0, 0} and the final 1 is not used.
    std::vector<BrokenCase> cases = {
        {"empty file", {}, false, false},
        {"signature only", Cut(frame, 6), false, false},
        {"screen descriptor only", Cut(frame, 13), false, false},
        {"global table cut short", Cut(frame, 500), false, false},
        {"nothing behind the global table", Head(), false, true},
        {"trailer right behind the global table", Join(Head(), {0x3B}), false, false},
        {"no block introducer where a block begins", Join(Head(), {0x00, 0x2C}), false, false},
        {"no block introducer after a whole frame", Join(Cut(frame, frame.size() - 1), {0x42}), false, false},
        {"extension sub-block running past the end", Join(Head(), {0x21, 0xFE, 200, 'x'}), false, true},
        {"extension running past the end after a frame",
         Join(Cut(frame, frame.size() - 1), {0x21, 0xFE, 200, 'x'}), true, true, 1,
         std::vector<uint8_t>(16, 1)},
        {"trailer missing", Cut(frame, frame.size() - 1), true, true, 1, std::vector<uint8_t>(16, 1)},
        // The data's sub-block says 255 bytes; the file holds 3 (Clear and the first pixel).
        {"data sub-block running past the end",
         Join(Join(noData, {255}), gif_test::CodePacker().Put(256, 9).Put(1, 9).Finish()), true, true, 1,
         std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"image data without any sub-block", Join(Join(noData, {0}), {0x3B}), true, false, 1,
         std::vector<uint8_t>(16, 0)},
        {"file ends after the code size", noData, true, true, 1, std::vector<uint8_t>(16, 0)},
        {"file ends after the descriptor", Cut(noData, noData.size() - 1), true, true, 1,
         std::vector<uint8_t>(16, 0)},
        {"local table cut short", Cut(withLocal, 13 + 768 + 10 + 20), false, true},
        {"local table of 16 entries, code size 4", withLocal, true, false, 1, std::vector<uint8_t>(4, 1)},
        {"frame of 65535 x 65535 (too large to hold)", GifBuilder().Screen(4, 4).Image(huge).Trailer().Data(),
         false, false},
        {"frame 0 pixels wide (no picture to show)",
         GifBuilder().Screen(4, 4).Image(zeroWidth).Trailer().Data(), false, false},
        {"screen of 0 x 0 and a frame of 3 x 2",
         GifBuilder().Screen(0, 0).Image(Block(3, 2, 5)).Trailer().Data(), true, false, 1,
         std::vector<uint8_t>(6, 5)},
        {"screen and frame of 0 x 0", GifBuilder().Screen(0, 0).Image(Block(0, 0)).Trailer().Data(), false,
         false},
        {"control extension of block size 0",
         GifBuilder().Screen(4, 4).Raw({0x21, 0xF9, 0, 0}).Image(Block(4, 4)).Trailer().Data(), true, false,
         1, std::vector<uint8_t>(16, 1)},
        {"codes beyond the table",
         GifBuilder()
             .Screen(4, 1)
             .ImageWithData(
                 Block(4, 1),
                 SubBlocks(gif_test::CodePacker().Put(256, 9).Put(9, 9).Put(300, 9).Put(1, 9).Finish()))
             .Trailer()
             .Data(),
         true, false, 1, std::vector<uint8_t>{9, 0, 0, 0}},
    };
    // 1 and 9 lie just outside the valid range, 0 and 255 are the extremes of the byte.
    for (int size : {0, 1, 9, 12, 255}) {
        codeSize.minCodeSize = size;
        // These files are complete up to their trailer, so they are expected to fail without the
        // truncation question.
        cases.push_back(
            {"minimum code size outside 2 to 8",
             GifBuilder().Screen(4, 4).ImageWithData(codeSize, SubBlocks({0x00, 0x01})).Trailer().Data(),
             false, false});
    }
    return cases;
}

TEST(GifBrokenFiles, EachFailsOrOpensCleanly) {
    for (const BrokenCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the prompts and the open count of one file out of the
        // next.
        DocFixture fx;
        CGifDoc doc(fx.env);
        const bool opened = doc.OnOpenDocument(fx.Write(c.bytes)).IsOk();
        EXPECT_EQ(opened, c.opens);
        // Comparing the whole list also catches a question asked twice or an unexpected other
        // message.
        EXPECT_EQ(fx.prompt.messages,
                  c.asks ? std::vector<std::string>{kTruncated} : std::vector<std::string>{});
        if (opened) {
            EXPECT_EQ(doc.m_nFrameCount, c.frames);
            if (!c.firstFrame.empty()) {
                // Checked before any LoadFrame call, because opening alone must already have
                // decoded frame 0.
                EXPECT_EQ(FramePixels(doc.m_image), c.firstFrame);
            }
            // A frame may fail to load here, so the result is dropped; the loop only demands that
            // each attempt returns. It starts at 0 again, which also reloads the frame already
            // shown.
            for (int i = 0; i < doc.m_nFrameCount; ++i) {
                doc.m_nCurFrame = i;
                (void)doc.LoadFrame();
            }
        }
        // Runs after failed opens as well: the count has to be 0 on both paths.
        doc.OnCloseDocument();
        EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
    }
}

} // namespace
