#pragma once

// Hand-made pictures, an application started on test settings and the process's resident size,
// shared by the widget tests and the soak.

#include "TestSupport.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/TarvoApp.h"
#include "gif_test_files.h"

#include <QColor>
#include <QImage>
#include <QMdiArea>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace gui_test {

// The colour the GIF builder gives palette entry index.
inline QRgb GifColor(int index) {
    const RgbQuad q = gif_test::TableColor(index);
    return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    uint8_t controlFlags = 0x04; // disposal 1: keep
    uint8_t index = 1;           // every pixel
};

// A GIF of 256 global colours with a delay of delayCs hundredths of a second; each frame solid.
inline std::vector<uint8_t> MakeGif(int width, int height, const std::vector<GifFrame>& frames,
                                    unsigned delayCs = 2) {
    gif_test::GifBuilder gif;
    gif.Screen(width, height).Loop();
    for (const GifFrame& frame : frames) {
        gif.Control(frame.controlFlags, delayCs);
        gif_test::ImageBlock image;
        image.left = frame.left;
        image.top = frame.top;
        image.width = frame.width;
        image.height = frame.height;
        image.pixels.assign(size_t(frame.width) * size_t(frame.height), frame.index);
        gif.Image(image);
    }
    gif.Trailer();
    return gif.Data();
}

// count full-screen frames, frame i of colour index i + 1.
inline std::vector<uint8_t> MakeCountingGif(int width, int height, int count, unsigned delayCs = 2) {
    std::vector<GifFrame> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back({0, 0, width, height, 0x04, uint8_t(i + 1)});
    return MakeGif(width, height, frames, delayCs);
}

// A 24-bit BMP: the left half red, the right half blue.
inline std::vector<uint8_t> MakeBmp(int width, int height) {
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageSize = rowBytes * uint32_t(height);
    testing_support::Bytes b;
    b.u8('B').u8('M').u32(54 + imageSize).u32(0).u32(54);
    b.u32(40).u32(uint32_t(width)).u32(uint32_t(height)).u16(1).u16(24).u32(0).u32(imageSize);
    b.u32(0).u32(0).u32(0).u32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x < width / 2)
                b.u8(0).u8(0).u8(255);
            else
                b.u8(255).u8(0).u8(0);
        }
        b.fill(rowBytes - uint32_t(width) * 3, 0);
    }
    return b.data;
}

// The colour of pixel x, y (from the top) of MakePatternBmp.
inline QRgb PatternColor(int x, int y) {
    return qRgb(x * 8 % 256, y * 8 % 256, 100);
}

// A 24-bit BMP with a colour of its own at every pixel, PatternColor.
inline std::vector<uint8_t> MakePatternBmp(int width, int height) {
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageSize = rowBytes * uint32_t(height);
    testing_support::Bytes b;
    b.u8('B').u8('M').u32(54 + imageSize).u32(0).u32(54);
    b.u32(40).u32(uint32_t(width)).u32(uint32_t(height)).u16(1).u16(24).u32(0).u32(imageSize);
    b.u32(0).u32(0).u32(0).u32(0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const QRgb c = PatternColor(x, y);
            b.u8(unsigned(qBlue(c))).u8(unsigned(qGreen(c))).u8(unsigned(qRed(c)));
        }
        b.fill(rowBytes - uint32_t(width) * 3, 0);
    }
    return b.data;
}

inline QRgb Inverted(QRgb c) {
    return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
}

// Settings in the test folder of QStandardPaths, emptied.
inline void ClearSettings() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings(QStringLiteral("Zirovazu"), QStringLiteral("Tarvo")).clear();
}

// A started application with its files in a fresh folder.
struct AppFixture {
    testing_support::TempDir dir;
    testing_support::RecordingPrompt prompt;
    std::unique_ptr<CTarvoApp> app;

    explicit AppFixture(bool clearSettings = true) {
        if (clearSettings)
            ClearSettings();
        app = std::make_unique<CTarvoApp>(&prompt);
        started = app->InitInstance({QStringLiteral("tarvo")});
    }

    QString Write(const std::vector<uint8_t>& bytes, const std::string& name) {
        const std::string path = dir.File(name);
        testing_support::WriteFileBytes(path, bytes);
        return QString::fromStdString(path);
    }
    CMainFrame& Frame() const { return *app->MainFrame(); }
    CChildFrame* Active() const { return Frame().ActiveChild(); }
    // The active child's view as a view kind, or nullptr.
    template <typename View>
    View* ActiveView() const {
        return qobject_cast<View*>(Frame().ActiveView());
    }

    bool started = false;
};

// The resident set size of this process in KiB, from /proc/self/statm; -1 when it cannot be read.
inline long ResidentKiB() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    long size = 0;
    long resident = -1;
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
        resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace gui_test
