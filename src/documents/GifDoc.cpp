#include "documents/GifDoc.h"

#include "documents/GifBlocks.h"
#include "documents/GifDecodeAhead.h"
#include "documents/GifFileReader.h"
#include "documents/GifFormat.h"
#include "documents/GifLzwDecoder.h"
#include "platform/host/Prompt.h"
#include "platform/io/CheckedAlloc.h"
#include "platform/io/LittleEndian.h"
#include "platform/io/OutputError.h"
#include "platform/raster/PictureLimits.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr char kCannotOpenMessage[] = "ファイルが開けません";
constexpr char kMaybeBrokenMessage[] = "ファイルが壊れている可能性があります。処理を続けますか？";

#ifdef _WIN32
constexpr char kFolderSeparators[] = "/\\";
#else
constexpr char kFolderSeparators[] = "/";
#endif

// Only the last extension goes: "a/b.tar.gif" gives "b.tar". The folder is cut first, so that a
// dot in a folder name is not taken for the start of an extension.
std::string FileTitle(const std::string& path) {
    const size_t slash = path.find_last_of(kFolderSeparators);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

// The sums are made in 32 bits, as two 16-bit fields can add up to 131070. A frame that just
// touches the edge is inside: left 10 and width 90 on a screen of 100 give 100, which is not
// greater.
bool ReachesOutside(const GifImageDescriptor& descriptor, int32_t screenWidth, int32_t screenHeight) {
    return int32_t(descriptor.left) + descriptor.width > screenWidth ||
           int32_t(descriptor.top) + descriptor.height > screenHeight;
}

} // namespace

const char kGifTableSizeMessage[] = "256色以外のGIFファイルはサポートされていません。";
const char kGifNoGlobalTableMessage[] = "グローバルカラーテーブルのないGIFファイルはサポートされていません。";
const char kGifFirstFramesMessage[] =
    "このGIFファイルには1024を超えるフレームがあります。最初の1024フレームだけを表示します。";

// Kept between frames so that the reader's and decoder's buffers and the capacity of pixels are
// reused. LoadFrame alone uses the decoder and pixels; the scan needs just the reader.
struct GifReadingWorkspace {
    GifFileReader reader;
    GifLzwDecoder decoder;
    std::vector<uint8_t> pixels; // a frame decoded whole, in data order
};

namespace {

// The document keeps no file open between calls.
class CloseAtReturn {
public:
    explicit CloseAtReturn(GifFileReader& reader) : m_reader(reader) {}
    ~CloseAtReturn() { m_reader.Close(); }
    CloseAtReturn(const CloseAtReturn&) = delete;
    CloseAtReturn& operator=(const CloseAtReturn&) = delete;

private:
    // A reference, so the reader must outlive the guard. Here it belongs to m_pWorkspace, which
    // must not be reset while a guard is in scope.
    GifFileReader& m_reader;
};

} // namespace

CGifDoc::CGifDoc(DocumentEnvironment& environment) : CFrameDoc(environment) {}

// Defined here because the unique_ptr members need the complete GifReadingWorkspace and
// GifDecodeAhead to delete them, and the header only declares both.
CGifDoc::~CGifDoc() = default;

Status CGifDoc::OpenInWorkspace(const std::string& path) {
    if (!m_pWorkspace)
        m_pWorkspace.reset(new (std::nothrow) GifReadingWorkspace);
    if (!m_pWorkspace)
        return NoMemoryStatus();
    return m_pWorkspace->reader.Open(path);
}

void CGifDoc::ResetState() {
    // Done before the frame table and palette are cleared, so that no decoding ahead outlasts the
    // document state it was started from. The workspace stays for the next file.
    StopDecodingAhead();
    CFrameDoc::ResetState();
    std::memset(static_cast<void*>(m_globalPalette), 0, sizeof m_globalPalette);
    m_frameOffsets.clear();
    m_strTitle.clear();
    m_nScreenWidth = m_nScreenHeight = 0;
    m_nFrameLeft = m_nFrameTop = 0;
    m_nFrameGifFlags = 0;
    ResetScriptExport();
    m_nFrameCount = 0;
}

Status CGifDoc::OpenContent(const std::string& path) {
    m_strTitle = FileTitle(path);
    return CFrameDoc::OpenContent(path);
}

// Walks block by block, stepping over colour tables and image data by their lengths. A frame is
// recorded at its Graphic Control Extension, or at the image separator when none came before; two
// such extensions before one image therefore make two entries.
GifScanEnd CGifDoc::ScanFrames(GifFileReader& reader, uint64_t& largestImage, bool& framesLeftOut) {
    // Frames past the table's end (or at offsets it cannot hold) are walked but change nothing. The
    // table grows with the file; the file's size bounds it, as each frame takes bytes of its own.
    const int32_t frameLimit = AnyPalette() ? INT32_MAX : kMaxGifFrames;
    bool tableOpen = true;
    auto recordFrame = [&](uint64_t offset) {
        // Once one frame is refused the table stays closed, so the entries remain an unbroken run
        // from the first frame. Without this, a later call could append again behind a gap. Only
        // the count limit sets framesLeftOut; an offset beyond 32 bits closes the table without
        // it.
        if (!tableOpen || m_nFrameCount >= frameLimit || offset > UINT32_MAX) {
            framesLeftOut = framesLeftOut || (tableOpen && m_nFrameCount >= frameLimit);
            tableOpen = false;
            return false;
        }
        m_frameOffsets.push_back(uint32_t(offset));
        ++m_nFrameCount;
        return true;
    };
    bool recordedByControl = false; // the coming image's frame began at a Graphic Control Extension
    bool imageInTable = false;      // a recorded frame decodes the coming image

    for (;;) {
        uint8_t introducer = 0;
        if (reader.AtEnd() || !reader.ReadByte(introducer))
            return GifScanEnd::Truncated;
        if (introducer == kGifExtensionIntroducer) {
            // The introducer is already read, so the block began one byte back. With a 256-colour
            // table the first block lies at 13 + 768 = 781, and the position here is then 782.
            const uint64_t offset = reader.Position() - 1;
            uint8_t label = 0;
            if (!reader.ReadByte(label))
                return GifScanEnd::Truncated;
            // Other extensions leave both flags alone, so a comment between a Graphic Control
            // Extension and its image does not part the two.
            if (label != kGifGraphicControlLabel) {
                if (!reader.SkipSubBlocks())
                    return GifScanEnd::Truncated;
                continue;
            }
            const bool recorded = recordFrame(offset);
            recordedByControl = true;
            // Keeps an earlier true: when a second extension before the same image is refused at
            // the limit, the first one's frame still needs this image measured.
            imageInTable = imageInTable || recorded;
            GifGraphicControl control;
            if (!ReadGifGraphicControl(reader, control))
                return GifScanEnd::Truncated;
            if (recorded) {
                // Every recorded extension overwrites these, so after the scan they hold the
                // values of the last recorded one.
                m_save.nGifFlags = control.packed & 0x0F;
                m_save.nTransparent = control.transparent;
                // The file counts in hundredths of a second, so 10 becomes 100 milliseconds. A
                // delay of 0 leaves the interval found before.
                if (control.delay != 0)
                    m_nPlayInterval = m_save.nInterval = int32_t(control.delay) * 10;
            }
        } else if (introducer == kGifImageSeparator) {
            // The order of the test matters: recordFrame has side effects and must not run when
            // the extension has already stood for this frame.
            if (!recordedByControl && recordFrame(reader.Position() - 1))
                imageInTable = true;
            recordedByControl = false;
            // Saved before the flag is cleared for the next image. Images that no table entry
            // leads to are neither checked against the limits nor counted in largestImage, since
            // LoadFrame never decodes them.
            const bool measured = imageInTable;
            imageInTable = false;
            GifImageDescriptor descriptor;
            if (!ReadGifImageDescriptor(reader, descriptor))
                return GifScanEnd::Truncated;
            // A frame outside the logical screen may grow the pixel block only so far.
            if (measured && ReachesOutside(descriptor, m_nScreenWidth, m_nScreenHeight) &&
                !WithinPictureLimits(descriptor.width, descriptor.height, kGifFrameLimits)) {
                NoteOutputError(OutputError::TooLarge);
                return GifScanEnd::TooLarge;
            }
            if (measured)
                largestImage = std::max(largestImage, DibImageSize(descriptor.width, descriptor.height, 8));
            // May step beyond the end of a cut file; the read of the code size then fails and
            // reports the truncation.
            if (descriptor.HasLocalTable())
                reader.Skip(3 * descriptor.LocalTableEntries());
            uint8_t minCodeSize = 0;
            if (!reader.ReadByte(minCodeSize) || !reader.SkipSubBlocks())
                return GifScanEnd::Truncated;
        } else if (introducer == kGifTrailer) {
            return GifScanEnd::Trailer;
        } else {
            return GifScanEnd::UnknownBlock;
        }
    }
}

Status CGifDoc::ReadStructure(const std::string& path) {
    m_image.hHeader = BlockAlloc(kHeaderBlockSize);
    if (!m_image.hHeader)
        return NoMemoryStatus();
    BlockLocker<BitmapInfo256> header(m_image.hHeader);
    PresetHeader(header->bmiHeader);

    if (Status status = OpenInWorkspace(path); !status)
        return status;
    GifFileReader& reader = m_pWorkspace->reader;
    CloseAtReturn closer(reader);

    uint8_t screen[kGifHeaderBytes] = {};
    const bool read = reader.Read(screen, sizeof screen);
    const bool signature = std::memcmp(screen, "GIF8", 4) == 0;
    if (!read)
        return signature ? Status(StatusCode::Truncated, "the file ends inside the GIF header")
                         : Status(StatusCode::WrongFormat, "not a GIF file");
    // Not a GIF file at all (a movie or a picture of another kind named .gif).
    if (!signature) {
        (void)UserPrompt().MessageBox(kCannotOpenMessage, PromptButtons::Ok, PromptIcon::Exclamation);
        return Status(StatusCode::WrongFormat, "not a GIF file");
    }
    m_nScreenWidth = header->bmiHeader.biWidth = GetLE16(screen + 6);
    m_nScreenHeight = header->bmiHeader.biHeight = GetLE16(screen + 8);
    const bool globalTable = (screen[10] & 0x80) != 0;
    if (!globalTable && !AnyPalette()) {
        (void)UserPrompt().MessageBox(kGifNoGlobalTableMessage, PromptButtons::Ok, PromptIcon::Exclamation);
        return Status(StatusCode::Unsupported, "a GIF without a global colour table");
    }
    if ((screen[10] & 0x07) != 0x07 && !AnyPalette()) {
        (void)UserPrompt().MessageBox(kGifTableSizeMessage, PromptButtons::Ok, PromptIcon::Exclamation);
        return Status(StatusCode::Unsupported, "not a GIF of 256 global colours");
    }
    m_save.nBackground = screen[11];

    if (globalTable) {
        // A smaller table is padded with black entries.
        const size_t globalEntries = size_t(2) << (screen[10] & 0x07);
        uint8_t rgb[kGifColorTableBytes] = {};
        if (!reader.Read(rgb, 3 * globalEntries))
            return Status(StatusCode::Truncated, "the file ends inside the global colour table");
        ConvertGifColorTable(rgb, kPaletteEntries, header->bmiColors);
    } else {
        // Frames without a table of their own show their indices as greys.
        for (size_t i = 0; i < kPaletteEntries; ++i)
            header->bmiColors[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
    std::memcpy(m_globalPalette, header->bmiColors, sizeof(Palette));

    uint64_t largestImage = 0;
    bool framesLeftOut = false;
    switch (ScanFrames(reader, largestImage, framesLeftOut)) {
    case GifScanEnd::Trailer:
        break;
    case GifScanEnd::Truncated:
        // The frames up to the cut open when the user wants them.
        if (UserPrompt().MessageBox(kMaybeBrokenMessage, PromptButtons::YesNo, PromptIcon::Exclamation) !=
            PromptAnswer::Yes)
            return Status(StatusCode::Truncated, "the file ends early (truncated)");
        break;
    case GifScanEnd::UnknownBlock:
        return Status(StatusCode::Damaged, "a byte that starts no GIF block");
    case GifScanEnd::TooLarge:
        return Status(StatusCode::TooLarge, "a frame outside the screen is too large");
    }
    if (m_nFrameCount == 0)
        return Status(StatusCode::Damaged, "the file holds no frame");

    // Room for the logical screen and for every frame, wherever it is placed.
    if (!ComputeSizeImage(header->bmiHeader))
        return Status(StatusCode::TooLarge, "the logical screen is too large");
    const uint64_t blockBytes = std::max<uint64_t>(header->bmiHeader.biSizeImage, largestImage);
    if (blockBytes == 0)
        return Status(StatusCode::Damaged, "the logical screen and every frame are 0 pixels in size");
    if (blockBytes > kMaxBlockBytes)
        return Status(StatusCode::TooLarge, "the pictures are too large");
    m_image.hBits = BlockAlloc(size_t(blockBytes));
    if (!m_image.hBits)
        return NoMemoryStatus();
    if (Status status = AllocateWorkHeaders(); !status)
        return status;
    std::memcpy(m_pOutHeader->bmiColors, header->bmiColors, sizeof(Palette));
    std::memcpy(m_outputPalette, header->bmiColors, sizeof(Palette));
    // So that no one saves the shortened document unknowingly.
    if (framesLeftOut)
        (void)UserPrompt().MessageBox(kGifFirstFramesMessage, PromptButtons::Ok, PromptIcon::Information);
    return Status::Ok();
}

Status CGifDoc::LoadFrame(const std::string& path) {
    if (m_nCurFrame < 0 || m_nCurFrame >= m_nFrameCount || size_t(m_nCurFrame) >= m_frameOffsets.size())
        return Status(StatusCode::Refused, "no such frame");
    BlockLocker<BitmapInfo256> header(m_image.hHeader);
    if (!header)
        return Status(StatusCode::Refused, "no picture");
    // A frame decoded ahead whole is taken as it is; anything else is read here as before.
    if (m_pAhead) {
        std::unique_ptr<GifDecodedFrame> decoded;
        if (PathOr(path) != m_pAhead->Path() || !m_pAhead->Take(m_nCurFrame, decoded))
            m_pAhead->Stop();
        const bool taken = decoded && decoded->usable && TakeDecodedFrame(*decoded, *header.get());
        m_pAhead->Recycle(std::move(decoded));
        if (taken) {
            ++m_nTakenAhead;
            return Status::Ok();
        }
    }
    if (Status status = OpenInWorkspace(PathOr(path)); !status)
        return status;
    GifFileReader& reader = m_pWorkspace->reader;
    CloseAtReturn closer(reader);

    // Nothing of the document changes until the frame's image data is reached. A frame without an
    // image (a Graphic Control Extension at the end of the file) shows the frame before it, as a
    // save that reads the frames in order shows it.
    GifFrameHeader frame;
    for (int32_t shown = m_nCurFrame;; --shown) {
        reader.SeekTo(m_frameOffsets[size_t(shown)]);
        if (Status status = ReadGifFrameHeader(reader, m_globalPalette, frame); !status)
            return status;
        if (frame.hasImage)
            break;
        if (shown == 0)
            return Status(StatusCode::Damaged, "the file holds no image");
    }
    // The block was sized at the scan; a file changed since then may hold a larger frame. A frame
    // without pixels (0 wide or high) is no picture to show.
    const uint64_t sizeImage = frame.SizeImage();
    BlockLocker<uint8_t> bits(m_image.hBits);
    if (!bits || sizeImage == 0 || sizeImage > BlockSize(m_image.hBits))
        return Status(StatusCode::Damaged, "a frame without pixels or larger than the file's frames");
    TakeFrameHeader(frame, *header.get());
    // A file that ends before the image data leaves the frame the previous bytes.
    if (!frame.hasData)
        return Status::Ok();
    // Decoded whole first, which is quicker, and placed; a frame that does not decode whole is
    // decoded again row by row, so that the pixels it does not reach keep their bytes.
    const uint64_t dataStart = reader.Position();
    if (DecodeGifFrameWhole(reader, m_pWorkspace->decoder, frame, m_pWorkspace->pixels)) {
        PlaceGifRows(m_pWorkspace->pixels.data(), frame.descriptor, bits.get());
        return Status::Ok();
    }
    reader.SeekTo(dataStart);
    bool filled = false;
    return DecodeGifFramePixels(reader, m_pWorkspace->decoder, frame, bits.get(), filled);
}

void CGifDoc::TakeFrameHeader(const GifFrameHeader& frame, BitmapInfo256& header) {
    m_nFrameLeft = frame.descriptor.left;
    m_nFrameTop = frame.descriptor.top;
    if (frame.hasControl)
        m_nFrameGifFlags = frame.flags;
    header.bmiHeader.biWidth = frame.descriptor.width;
    header.bmiHeader.biHeight = frame.descriptor.height;
    // The narrowing relies on both callers having compared this size with the block first.
    header.bmiHeader.biSizeImage = uint32_t(frame.SizeImage());
    std::memcpy(header.bmiColors, frame.colors, sizeof(Palette));
}

bool CGifDoc::TakeDecodedFrame(const GifDecodedFrame& decoded, BitmapInfo256& header) {
    const GifImageDescriptor& descriptor = decoded.header.descriptor;
    const uint64_t sizeImage = decoded.header.SizeImage();
    BlockLocker<uint8_t> bits(m_image.hBits);
    // All checks come before the first change, so after false LoadFrame can still read the frame
    // from the file. The pixels are unpadded here: 300 by 200 needs 60,000 bytes.
    if (!bits || sizeImage == 0 || sizeImage > BlockSize(m_image.hBits) ||
        decoded.pixels.size() < size_t(descriptor.width) * descriptor.height)
        return false;
    TakeFrameHeader(decoded.header, header);
    PlaceGifRows(decoded.pixels.data(), descriptor, bits.get());
    return true;
}

bool CGifDoc::DecodeAhead(int32_t first, int32_t last, int workers) {
    // Comes before the arguments are checked, so a refused call also ends a run already going.
    StopDecodingAhead();
    m_nTakenAhead = 0;
    // Both ends are included: of 10 frames, 0 to 9 is the longest run, and 4 to 4 is refused as a
    // single frame.
    if (workers < 1 || first < 0 || last <= first || last >= m_nFrameCount)
        return false;
    m_pAhead.reset(new (std::nothrow) GifDecodeAhead);
    if (!m_pAhead)
        return false;
    GifFrameSource source;
    source.path = PathOr({});
    // Offsets and palette are copied, so the source does not depend on the document's own members.
    source.offsets = m_frameOffsets;
    std::memcpy(source.global, m_globalPalette, sizeof(Palette));
    source.largestImage = BlockSize(m_image.hBits);
    if (!m_pAhead->Start(std::move(source), first, last, workers)) {
        // Dropped so that IsDecodingAhead answers false after a failed start.
        m_pAhead.reset();
        return false;
    }
    return true;
}

void CGifDoc::StopDecodingAhead() {
    // Does nothing when none is running. The count of frames taken stays readable until the next
    // DecodeAhead.
    m_pAhead.reset();
}
