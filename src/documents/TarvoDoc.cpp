#include "documents/TarvoDoc.h"

#include "documents/Palette.h"
#include "platform/host/Prompt.h"
#include "platform/io/OutputError.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace {

constexpr const char* kCannotOpenMessage = "ファイルが開けません";
constexpr const char* kCannotReadMessage = "画像データが読み出せません";

constexpr int kFirstReadAttempts = 3;
constexpr int kSecondReadAttempts = 20;
constexpr auto kReadRetryWait = std::chrono::milliseconds(100);

// Truncation toward zero of a quotient or product of the graph's times. A whole number of frames
// computed in floating point can come out a hair below the integer (4.004 s / (1001 / 30000) s
// gives 119.99999999999999), and truncating that would lose a frame; a millionth of a frame is
// forgiven.
int32_t TruncateTimes(double value) {
    // Written as a negated comparison so that NaN, as from 0 / 0, also gives 0, along with zero
    // and negative values.
    if (!(value > 0.0))
        return 0;
    // The limit is applied while the value is still a double, because converting one that is out
    // of range to int32_t is undefined. An infinite quotient therefore becomes INT32_MAX.
    return int32_t(std::min(std::trunc(value + 1e-6), double(INT32_MAX)));
}

// Colour entries that follow the info header of a delivered picture.
int ColorEntries(const BitmapInfoHeader& header) {
    switch (header.biBitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        // Compression 3 is BI_BITFIELDS: three colour masks of four bytes each stand between the
        // info header and the rows.
        return header.biCompression == 3 ? 3 : 0;
    }
}

} // namespace

CTarvoDoc::~CTarvoDoc() {
    ReleaseGraph();
}

void CTarvoDoc::ResetState() {
    ReleaseGraph();
    CFrameDoc::ResetState();
    m_dFrameTime = 100.0;
    m_dDuration = 0.0;
    m_nVideoWindowWidth = 0;
    m_nVideoWindowHeight = 0;
    m_nImageBytes = 0;
    m_bWindowEnlarged = 0;
    m_bImageReadFailed = 0;
    m_bReadOutOfMemory = false;
    m_nImageHeaderSize = 0;
    m_nImageBitsOffset = 0;
}

Status CTarvoDoc::OpenContent(const std::string& path) {
    if (Status status = ReadStructure(path); !status)
        return status;
    m_nCurFrame = 0;
    // The handle is opened once and kept when another movie is opened in the same document.
    if (!m_hDrawDib)
        m_hDrawDib = DrawDibOpen();
    // No frame is read here: the view pauses the graph, which shows the first one.
    return Status::Ok();
}

Status CTarvoDoc::ReadStructure(const std::string& path) {
    if (Status status = BuildGraph(path); !status)
        return status;
    return PrepareImages();
}

Status CTarvoDoc::BuildGraph(const std::string& path) {
    m_pGraph.reset(new (std::nothrow) MovieGraph);
    if (!m_pGraph)
        return NoMemoryStatus();
    if (Status status = m_pGraph->RenderFile(path); !status) {
        (void)UserPrompt().MessageBox(kCannotOpenMessage, PromptButtons::Ok, PromptIcon::None);
        return status;
    }
    // Values the movie does not state keep their defaults.
    double frameTime = 0.0;
    if (m_pGraph->GetFrameTime(frameTime))
        m_dFrameTime = frameTime;
    m_save.nInterval = TruncateTimes(m_dFrameTime * 1000.0);
    double duration = 0.0;
    if (m_pGraph->GetDuration(duration))
        m_dDuration = duration;
    // The graph holds a frame that decodes, even when it lasts less than a frame time.
    m_nFrameCount = std::max(TruncateTimes(m_dDuration / m_dFrameTime), 1);
    return Status::Ok();
}

Status CTarvoDoc::PrepareImages() {
    if (!m_pGraph)
        return Status(StatusCode::Refused, "no movie");
    int32_t left = 0;
    int32_t top = 0;
    m_pGraph->GetWindowPosition(left, top, m_nVideoWindowWidth, m_nVideoWindowHeight);
    int32_t width = 0;
    int32_t height = 0;
    // A movie that states no video size gets a header of 0 x 0 and still opens.
    if (!m_pGraph->GetVideoSize(width, height))
        width = height = 0;
    double frameTime = 0.0;
    if (m_pGraph->GetFrameTime(frameTime))
        m_dFrameTime = frameTime;

    m_image.hHeader = BlockAlloc(kHeaderBlockSize);
    if (!m_image.hHeader)
        return NoMemoryStatus();
    {
        // The block comes zeroed; the first grab fills in the rest.
        BlockLocker<BitmapInfo256> header(m_image.hHeader);
        header->bmiHeader.biSize = 40;
        header->bmiHeader.biWidth = width;
        header->bmiHeader.biHeight = height;
    }

    // A 32-bit picture of the window's first size and a header with a full colour table.
    const uint64_t imageBytes =
        DibImageSize(std::max(m_nVideoWindowWidth, 0), std::max(m_nVideoWindowHeight, 0), 32) +
        kHeaderBlockSize;
    // The sum is made in 64 bits, so the test sees the true size before it is narrowed to the
    // 32-bit m_nImageBytes.
    if (imageBytes > kMaxBlockBytes || imageBytes > uint64_t(INT32_MAX))
        return Status(StatusCode::TooLarge, "the video is too large");
    // A first window of 640 x 480 needs 640 * 480 * 4 = 1228800 bytes for its rows. The header's
    // share is added because the graph writes header and colours into this same block, ahead of
    // the rows. Later reads and captures take this number as the limit of what they may write.
    m_nImageBytes = int32_t(imageBytes);
    m_image.hBits = BlockAlloc(size_t(m_nImageBytes));
    if (!m_image.hBits)
        return NoMemoryStatus();

    if (Status status = AllocateWorkHeaders(); !status)
        return status;
    // This writes into the work header's colour table, so it comes after AllocateWorkHeaders has
    // succeeded. The copy makes m_outputPalette start out equal to that table.
    BuildPaletteByMode(m_pOutHeader->bmiColors, m_dwFlags);
    std::memcpy(m_outputPalette, m_pOutHeader->bmiColors, sizeof(Palette));
    return Status::Ok();
}

void CTarvoDoc::OnCloseDocument() {
    FreeImages();
    ReleaseGraph();
    CloseCommon(true);
}

// May be called repeatedly: without a graph it only drops the frames read ahead. The destructor
// relies on this after a close has already released the graph.
void CTarvoDoc::ReleaseGraph() {
    m_pFrameStore.reset();
    if (!m_pGraph)
        return;
    (void)m_pGraph->Stop();
    // The window is hidden while it still has its owner, so that it does not stand visible on its
    // own once detached.
    m_pGraph->SetWindowVisible(false);
    m_pGraph->SetWindowOwner(nullptr);
    m_pGraph.reset();
}

void CTarvoDoc::EnlargeVideoWindow(const BitmapInfoHeader& header) {
    // Does nothing until ReadCurrentImage has noted a failed read, and nothing again while the
    // window is already enlarged. The failure mark is cleared in ResetState, not by a later read
    // that succeeds.
    if (m_bImageReadFailed != 1 || m_bWindowEnlarged != 0 || !m_pGraph)
        return;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    m_pGraph->GetWindowPosition(left, top, width, height);
    // Only a window that shows the video at its own size in at least one direction.
    if (width == header.biWidth || height == header.biHeight) {
        m_pGraph->SetWindowPosition(0, 0, m_nVideoWindowWidth, m_nVideoWindowHeight);
        m_bWindowEnlarged = 1;
    } else {
        m_bWindowEnlarged = 0;
    }
}

void CTarvoDoc::RestoreVideoWindow(const BitmapInfoHeader& header) {
    if (m_bWindowEnlarged != 1 || !m_pGraph)
        return;
    // The window goes back to the size in the header, not to a remembered one, and to position 0,
    // 0.
    m_pGraph->SetWindowPosition(0, 0, header.biWidth, header.biHeight);
    m_bWindowEnlarged = 0;
}

double CTarvoDoc::FramePosition(int32_t frame) const {
    return std::min(double(frame) * m_dFrameTime, m_dDuration);
}

int32_t CTarvoDoc::FrameAt(double position) const {
    // The small allowance in TruncateTimes matters here: n frame times divided by the frame time
    // can come out just below n, and plain truncation would then name the frame before.
    return TruncateTimes(position / m_dFrameTime);
}

void CTarvoDoc::PlaceRowsAtStart() {
    if (m_nImageBitsOffset <= 0)
        return;
    BlockLocker<BitmapInfo256> header(m_image.hHeader);
    BlockLocker<uint8_t> bits(m_image.hBits);
    if (!header || !bits)
        return;
    const size_t block = BlockSize(m_image.hBits);
    const size_t offset = size_t(m_nImageBitsOffset);
    // Source and target overlap when the offset is smaller than the rows, hence memmove. The
    // length is cut to what the block holds after the offset, should biSizeImage claim more.
    if (offset < block)
        std::memmove(bits.get(), bits.get() + offset,
                     std::min<size_t>(header->bmiHeader.biSizeImage, block - offset));
    // Zero marks the rows as moved; a second call then returns at once instead of shifting the
    // picture again.
    m_nImageBitsOffset = 0;
}

Status CTarvoDoc::LoadFrame(const std::string&) {
    // The three conditions run from left to right, so the position is set only on a graph that has
    // accepted the pause. The frame is then read while the movie stands still.
    if (!m_pGraph || !m_pGraph->Pause() || !m_pGraph->SetPosition(FramePosition(m_nCurFrame)))
        return Status(StatusCode::ReadFailed, "the movie cannot be positioned on the frame");
    if (!ReadShownFrame())
        return Status(StatusCode::ReadFailed, "the frame's picture cannot be read");
    return Status::Ok();
}

bool CTarvoDoc::ReadShownFrame() {
    {
        // The inner scope gives up both locks before PlaceRowsAtStart locks the same blocks for
        // itself.
        BlockLocker<BitmapInfo256> header(m_image.hHeader);
        BlockLocker<uint8_t> bits(m_image.hBits);
        if (!header || !bits || !ReadCurrentImage(header.get(), bits.get())) {
            (void)UserPrompt().MessageBox(kCannotReadMessage, PromptButtons::Ok, PromptIcon::None);
            return false;
        }
        m_nImageHeaderSize = m_nImageBitsOffset = int32_t(40 + 4 * ColorEntries(header->bmiHeader));
    }
    // Loaded this way the picture is laid out as every kind's is, its rows at the start of the block.
    PlaceRowsAtStart();
    return true;
}

bool CTarvoDoc::GrabFrame(const ScreenRect& rect, const RgbQuad* indexedColors) {
    BlockLocker<BitmapInfo256> header(m_image.hHeader);
    BlockLocker<uint8_t> bits(m_image.hBits);
    if (!header || !bits)
        return false;
    if (m_pCapture && m_pCapture->UseCapture()) {
        // The captured picture is always 24-bit, so a colour table passed by the caller has no
        // effect on this path. Its rows are written from the start of the block, which is why the
        // offset is 0.
        CaptureScreenImage(header.get(), bits.get(), rect);
        m_nImageHeaderSize = int32_t(kHeaderBlockSize);
        m_nImageBitsOffset = 0;
        return true;
    }
    if (!ReadCurrentImage(header.get(), bits.get(), indexedColors)) {
        (void)UserPrompt().MessageBox(kCannotReadMessage, PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    // Unlike ReadShownFrame, this leaves the rows behind the header. With 8 bits they start at 40
    // + 4 * 256 = 1064, with plain 32 bits at 40, and a caller has to go by m_nImageBitsOffset or
    // call PlaceRowsAtStart.
    m_nImageHeaderSize = m_nImageBitsOffset = int32_t(40 + 4 * ColorEntries(header->bmiHeader));
    return true;
}

bool CTarvoDoc::RestoreFullColorFrame() {
    {
        BlockLocker<BitmapInfo256> header(m_image.hHeader);
        BlockLocker<uint8_t> bits(m_image.hBits);
        if (!header || !bits)
            return false;
        // A screen capture or a 32-bit read already has full colour, so the graph is not asked
        // again.
        if (header->bmiHeader.biBitCount > 8)
            return true;
        if (!ReadCurrentImage(header.get(), bits.get()))
            return false;
        m_nImageHeaderSize = m_nImageBitsOffset = int32_t(40 + 4 * ColorEntries(header->bmiHeader));
    }
    PlaceRowsAtStart();
    return true;
}

bool CTarvoDoc::ReadCurrentImage(BitmapInfo256* header, uint8_t* bits, const RgbQuad* indexedColors) {
    if (!m_pGraph || !header || !bits)
        return false;
    const size_t bufferSize = size_t(std::max(m_nImageBytes, 0));
    // A read that failed for want of memory (as the graph notes it while the read runs) is not
    // tried again: the graph's threads have given up. A reason noted before stays the first one.
    m_bReadOutOfMemory = false;
    bool& outOfMemory = m_bReadOutOfMemory;
    auto readImage = [&] {
        const OutputError before = LastOutputError();
        ClearOutputError();
        const bool got = indexedColors ? m_pGraph->GetIndexedImage(indexedColors, bufferSize, bits)
                                       : m_pGraph->GetCurrentImage(bufferSize, bits);
        outOfMemory = !got && LastOutputError() == OutputError::OutOfMemory;
        if (before != OutputError::None) {
            ClearOutputError();
            NoteOutputError(before);
        }
        return got;
    };
    bool read = false;
    for (int attempt = 0; attempt < kFirstReadAttempts && !read; ++attempt) {
        read = readImage();
        if (outOfMemory)
            return false;
        if (!read)
            std::this_thread::sleep_for(kReadRetryWait);
    }
    if (!read) {
        m_bImageReadFailed = 1;
        bool enlargedHere = false;
        if (m_bWindowEnlarged == 0) {
            EnlargeVideoWindow(header->bmiHeader);
            enlargedHere = m_bWindowEnlarged == 1;
        }
        for (int attempt = 0; attempt < kSecondReadAttempts && !read && !outOfMemory; ++attempt) {
            std::this_thread::sleep_for(kReadRetryWait);
            read = readImage();
        }
        if (enlargedHere)
            RestoreVideoWindow(header->bmiHeader);
        if (!read)
            return false;
    }
    BitmapInfoHeader delivered;
    std::memcpy(&delivered, bits, sizeof delivered);
    const size_t headerBytes = 40 + 4 * size_t(ColorEntries(delivered));
    if (headerBytes > bufferSize)
        return false;
    std::memcpy(static_cast<void*>(header), bits, headerBytes);
    if (header->bmiHeader.biSizeImage == 0)
        (void)ComputeSizeImage(header->bmiHeader);
    return true;
}

void CTarvoDoc::CaptureScreenImage(BitmapInfo256* header, uint8_t* bits, const ScreenRect& rect) {
    int32_t width = 0;
    int32_t height = 0;
    if (!m_pGraph || !header || !bits || !m_pGraph->GetVideoSize(width, height))
        return;
    BitmapInfoHeader info;
    info.biWidth = width;
    info.biHeight = height;
    info.biBitCount = 24;
    std::unique_ptr<DibSurface> section = DibSurface::Create(info, nullptr);
    if (!section)
        return;
    // A screen that cannot be copied leaves the section black, so that the header and the rows
    // always describe the same picture.
    std::unique_ptr<DibSurface> screen = m_pCapture ? m_pCapture->CopyScreen(rect) : nullptr;
    if (screen)
        (void)StretchBlt(*section, 0, 0, width, height, screen->Source(), 0, 0, screen->Width(),
                         screen->Height());
    header->bmiHeader = section->Header();
    std::memcpy(header->bmiColors, section->Colors(), sizeof(Palette));
    // The section has the video's size while the bits block was sized from the first window, so
    // the copy is limited to m_nImageBytes.
    const size_t size = std::min(section->ImageSize(), size_t(std::max(m_nImageBytes, 0)));
    std::memcpy(bits, section->Bits(), size);
}
