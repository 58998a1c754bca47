#pragma once

#include "platform/host/ScreenCapture.h"

#include <cstdint>

class QImage;

// The desktop program's screen services: the capture option is the application's setting, read at
// every grab; the program's own window under the rectangle is rendered (never what lies over it),
// else the screen is copied with the window system's grab where it allows one.
class CQtScreenCapture final : public ScreenCapture {
public:
    explicit CQtScreenCapture(const int32_t& useCapture) : m_useCapture(useCapture) {}

    bool UseCapture() const override { return m_useCapture != 0; }
    std::unique_ptr<DibSurface> CopyScreen(const ScreenRect& rect) override;

    // The picture as a 24-bit surface of its size; nullptr for a null picture.
    static std::unique_ptr<DibSurface> SurfaceFromImage(const QImage& image);

private:
    const int32_t& m_useCapture;
};
