/*
 * Scales and colour-converts decoded frames through FFmpeg's scaler into bottom-up rows, then
 * turns them if an orientation is set. Without a turn the scaler's result goes straight to the
 * caller's rows; with one it goes through a buffer at the stored size. The scaler and the buffers
 * are kept from frame to frame, so a run of like frames neither allocates nor sets up again.
 */
#include "platform/movie/FrameConverter.h"

#include <cstring>
#include <new>

namespace movie {

namespace {

// The full-range pixel formats are the limited-range ones with the range stated apart.
AVPixelFormat WithoutFullRangeAlias(AVPixelFormat format, bool& fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    // The range is left as the caller set it: a frame in a plain format may still be marked full
    // range.
    default:
        return format;
    }
}

} // namespace

bool FrameConverter::ToBottomUpBgr32(const AVFrame& frame, int width, int height, uint8_t* rows) {
    // Cleared here because Convert sets the flag only where the scaler or a buffer cannot be made.
    m_outOfMemory = false;
    if (m_orientation.IsIdentity())
        return Convert(frame, width, height, rows);
    if (width <= 0 || height <= 0 || !rows)
        return false;
    // width and height are the shown size. For a quarter turn shown at 1080 x 1920, the frame is
    // converted at 1920 x 1080.
    const int storedWidth = m_orientation.exchange ? height : width;
    const int storedHeight = m_orientation.exchange ? width : height;
    const size_t bytes = size_t(storedWidth) * size_t(storedHeight) * 4;
    // The buffer only grows. After a failed allocation its size is 0, so the next frame tries
    // again.
    if (m_storedBytes < bytes) {
        m_stored.reset(new (std::nothrow) uint8_t[bytes]);
        m_storedBytes = m_stored ? bytes : 0;
        if (!m_stored) {
            m_outOfMemory = true;
            return false;
        }
    }
    if (!Convert(frame, storedWidth, storedHeight, m_stored.get()))
        return false;
    OrientPixels(m_orientation, m_stored.get(), width, height, rows);
    return true;
}

bool FrameConverter::Convert(const AVFrame& frame, int width, int height, uint8_t* rows) {
    if (frame.width <= 0 || frame.height <= 0 || width <= 0 || height <= 0 || !rows)
        return false;
    Setup setup;
    setup.fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    setup.sourceFormat = WithoutFullRangeAlias(AVPixelFormat(frame.format), setup.fullRange);
    setup.sourceWidth = frame.width;
    setup.sourceHeight = frame.height;
    setup.colorspace = frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(frame.colorspace);
    setup.width = width;
    setup.height = height;
    // Any change in size, format, colour space or range needs a new scaler. m_setup is stored only
    // once one is made; after a failure m_scaler is null, which forces another try whatever
    // m_setup holds.
    if (!m_scaler || !(setup == m_setup)) {
        m_scaler.reset(sws_getContext(frame.width, frame.height, AVPixelFormat(setup.sourceFormat), width,
                                      height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!m_scaler) {
            // A format the library converts fails only for want of memory.
            m_outOfMemory = sws_isSupportedInput(AVPixelFormat(setup.sourceFormat)) > 0;
            return false;
        }
        // Unsupported details leave the library's defaults, which still give a picture.
        (void)sws_setColorspaceDetails(m_scaler.get(), sws_getCoefficients(setup.colorspace),
                                       setup.fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                       1 << 16, 1 << 16);
        m_setup = setup;
    }
    // A negative stride from the last row writes the picture bottom-up. The library writes rows in
    // blocks of pixels, past the end of a row whose width is not a multiple of the block: such rows
    // are made in a wider buffer and copied.
    const int stride = width * 4;
    if (width % kBlockPixels == 0) {
        // For 32 x 3 pixels the stride is 128: the picture's top row goes to offset 256, the next
        // to 128 and the bottom one to 0.
        uint8_t* planes[4] = {rows + size_t(height - 1) * size_t(stride), nullptr, nullptr, nullptr};
        int strides[4] = {-stride, 0, 0, 0};
        return sws_scale(m_scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) ==
               height;
    }
    // Only widths that are not a multiple of 16 come here, so this rounds up to the next one: 100
    // pixels give 116 / 16 = 7 blocks, 112 pixels, 448 bytes a row.
    const int wideStride = (width + kBlockPixels) / kBlockPixels * kBlockPixels * 4;
    const size_t wideBytes = size_t(wideStride) * size_t(height);
    if (m_wideBytes < wideBytes) {
        m_wide.reset(new (std::nothrow) uint8_t[wideBytes]);
        m_wideBytes = m_wide ? wideBytes : 0;
        if (!m_wide) {
            m_outOfMemory = true;
            return false;
        }
    }
    uint8_t* planes[4] = {m_wide.get() + size_t(height - 1) * size_t(wideStride), nullptr, nullptr, nullptr};
    int strides[4] = {-wideStride, 0, 0, 0};
    // The whole frame is passed as one slice, so anything but height rows written is a failure.
    if (sws_scale(m_scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != height)
        return false;
    // The wide rows are bottom-up too, so the order stays; the spare pixels at each row's end are
    // left behind.
    for (int y = 0; y < height; ++y)
        std::memcpy(rows + size_t(y) * size_t(stride), m_wide.get() + size_t(y) * size_t(wideStride),
                    size_t(stride));
    return true;
}

} // namespace movie
