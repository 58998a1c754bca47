/*
 * Decides whether a GIF file can be continued, in two passes over it. The first opens it as a
 * document, with a prompt that declines every offer, and closes it again. The second runs only if
 * the open succeeded: it steps from block to block without decoding the image data, and accepts
 * the file when the trailer is its last byte. The first status that fails is what the caller gets.
 */
#include "output/GifAppendTarget.h"

#include "documents/GifDoc.h"
#include "documents/GifFileReader.h"
#include "documents/GifFormat.h"
#include "platform/host/Prompt.h"

#include <memory>
#include <string_view>

namespace {

// Answers every question no and keeps every message to itself: a damaged file is refused, not
// opened in part, and the reason is the open's status.
class RefusingPrompt : public Prompt {
public:
    PromptAnswer MessageBox(std::string_view, PromptButtons buttons, PromptIcon) override {
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::No;
    }
};

Status Opens(const std::string& path, bool anyPalette) {
    AppCounters counters;
    RefusingPrompt prompt;
    DocumentEnvironment environment{counters, prompt};
    environment.anyPalette = anyPalette;
    // The counters and the prompt are declared before the document that refers to them, so they
    // outlive it.
    auto doc = std::make_unique<CGifDoc>(environment);
    Status status = doc->OnOpenDocument(path);
    doc->OnCloseDocument();
    return status;
}

Status Cut(uint64_t at) {
    return Status(StatusCode::Truncated, "the file ends inside the block at byte " + std::to_string(at));
}

// Walks the blocks up to the trailer.
Status EndsAtTrailer(const std::string& path) {
    auto reader = std::make_unique<GifFileReader>();
    if (Status status = reader->Open(path); !status)
        return status;
    uint8_t screen[kGifHeaderBytes];
    if (!reader->Read(screen, sizeof screen))
        return Cut(0);
    // Bit 7 says that a colour table follows, and the low three bits n give its size as 2 << n
    // entries of three bytes: n = 7 skips 3 * 256 = 768 bytes.
    if (screen[10] & 0x80)
        reader->Skip(3 * (size_t(2) << (screen[10] & 0x07)));
    uint64_t blockStart = 0; // of the block the position is in or behind
    for (;;) {
        const uint64_t at = reader->Position();
        uint8_t introducer = 0;
        // With the position at the file's size, the blocks end where one should begin, so only the
        // trailer is missing. Otherwise blockStart still names the block before, since it is moved
        // on only after an introducer was read.
        if (!reader->ReadByte(introducer))
            return at == reader->Size()
                       ? Status(StatusCode::Truncated, "the file ends without the GIF trailer")
                       : Cut(blockStart);
        blockStart = at;
        if (introducer == kGifTrailer) {
            if (reader->Position() != reader->Size())
                return Status(StatusCode::Damaged, std::to_string(reader->Size() - reader->Position()) +
                                                       " bytes follow the GIF trailer");
            return Status::Ok();
        }
        if (introducer == kGifExtensionIntroducer) {
            uint8_t label = 0;
            if (!reader->ReadByte(label) || !reader->SkipSubBlocks())
                return Cut(at);
        } else if (introducer == kGifImageSeparator) {
            uint8_t descriptor[9];
            if (!reader->Read(descriptor, sizeof descriptor))
                return Cut(at);
            if (descriptor[8] & 0x80)
                reader->Skip(3 * (size_t(2) << (descriptor[8] & 0x07)));
            uint8_t minCodeSize = 0;
            if (!reader->ReadByte(minCodeSize) || !reader->SkipSubBlocks())
                return Cut(at);
        } else {
            return Status(StatusCode::Damaged,
                          "a byte that starts no GIF block at byte " + std::to_string(at));
        }
    }
}

} // namespace

Status CheckGifAppendTarget(const std::string& path, bool anyPalette) {
    if (Status status = Opens(path, anyPalette); !status)
        return status;
    return EndsAtTrailer(path);
}
