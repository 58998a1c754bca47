#include "qt/ScaledDraw.h"

#include <QList>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The painter samples a stretched picture at each pixel's centre through the inverse of the
// drawing's matrix: in 16.16 fixed point, stepping by the truncated increment, where the numbers
// fit, else in floating point. A span is fetched in pieces of kPiece pixels, each piece starting
// afresh at its first pixel, so the pieces are kept here too: the same steps give the same pixels.
constexpr double kFixedOne = 65536.0;
constexpr int kPiece = 2048;

struct Sampling {
    double m11 = 1; // picture pixels a target pixel, across
    double m22 = 1; // and down
    double dx = 0;
    double dy = 0;
    int fixedStep = 0;        // m11 in fixed point, truncated
    bool fixedMatrix = false; // the matrix is small enough for fixed point at all
    int width = 0;
    int height = 0;
};

Sampling SamplingFor(const QRect& dest, const QSize& picture) {
    QTransform forward;
    forward.translate(dest.x(), dest.y());
    forward.scale(double(dest.width()) / picture.width(), double(dest.height()) / picture.height());
    // The painter's own nudge of 1/65536 pixel, so that centres on an edge fall the same way.
    QTransform nudge;
    nudge.translate(1.0 / kFixedOne, 1.0 / kFixedOne);
    const QTransform inverse = (nudge * forward).inverted();
    Sampling s;
    s.m11 = inverse.m11();
    s.m22 = inverse.m22();
    s.dx = inverse.dx();
    s.dy = inverse.dy();
    s.fixedStep = int(s.m11 * kFixedOne);
    const double across = s.m11 * s.m11;
    const double down = s.m22 * s.m22;
    s.fixedMatrix = across < 1e4 && down < 1e4 && across > 1 / kFixedOne && down > 1 / kFixedOne &&
                    std::abs(s.dx) < 1e4 && std::abs(s.dy) < 1e4;
    s.width = picture.width();
    s.height = picture.height();
    return s;
}

bool FitsInt(double v) {
    return v >= double(std::numeric_limits<int>::min()) && v <= double(std::numeric_limits<int>::max());
}

double FixedX(const Sampling& s, int x) {
    return (s.m11 * (x + 0.5) + s.dx) * kFixedOne;
}

double FixedY(const Sampling& s, int y) {
    return (s.m22 * (y + 0.5) + s.dy) * kFixedOne;
}

// Whether the piece of count pixels from x in row y is sampled in fixed point.
bool FixedPiece(const Sampling& s, int x, int count, int y) {
    const double start = FixedX(s, x);
    return s.fixedMatrix && FitsInt(start) && FitsInt(FixedY(s, y)) &&
           FitsInt(start + std::trunc(s.m11 * kFixedOne) * count);
}

int Clamped(int v, int size) {
    return std::clamp(v, 0, size - 1);
}

int ClampedFloor(double v, int size) {
    return int(std::clamp(std::floor(v), 0.0, double(size - 1)));
}

int FixedRow(const Sampling& s, int y) {
    return Clamped(int(FixedY(s, y)) >> 16, s.height);
}

int FloatingRow(const Sampling& s, int y) {
    return ClampedFloor(s.m22 * (y + 0.5) + s.dy, s.height);
}

// The picture column of each of count pixels from x, in fixed point; out[i] for pixel x + i.
void FixedColumns(const Sampling& s, int x, int count, int* out) {
    int fx = int(FixedX(s, x));
    for (int i = 0; i < count; ++i, fx += s.fixedStep)
        out[i] = Clamped(fx >> 16, s.width);
}

void FloatingColumns(const Sampling& s, int x, int count, int* out) {
    double fx = s.m11 * (x + 0.5) + s.dx;
    for (int i = 0; i < count; ++i, fx += s.m11)
        out[i] = ClampedFloor(fx, s.width);
}

void MapRow(QRgb* out, const uchar* source, const int* columns, int count, const QRgb* colors) {
    for (int i = 0; i < count; ++i)
        out[i] = colors[source[columns[i]]];
}

// One rectangle of the clip. Where every piece of every row takes fixed point (all but pictures
// tens of thousands of pixels across) the columns are the same in each row and a row that
// samples the picture row of the one above is a copy of it.
void DrawRect(QImage& target, const QRect& rect, const QImage& picture, const Sampling& s, const QRgb* colors,
              std::vector<int>& columns) {
    const int left = rect.left();
    const int width = rect.width();
    columns.resize(size_t(width));
    bool fixed = true;
    for (int x = left; x <= rect.right() && fixed; x += kPiece) {
        const int count = std::min(kPiece, rect.right() + 1 - x);
        fixed = FixedPiece(s, x, count, rect.top()) && FixedPiece(s, x, count, rect.bottom());
    }
    if (fixed) {
        for (int x = left; x <= rect.right(); x += kPiece)
            FixedColumns(s, x, std::min(kPiece, rect.right() + 1 - x), &columns[size_t(x - left)]);
        int previous = -1;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(y)) + left;
            const int row = FixedRow(s, y);
            if (row == previous)
                std::memcpy(out, reinterpret_cast<const QRgb*>(target.constScanLine(y - 1)) + left,
                            size_t(width) * sizeof(QRgb));
            else
                MapRow(out, picture.constScanLine(row), columns.data(), width, colors);
            previous = row;
        }
        return;
    }
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = left; x <= rect.right(); x += kPiece) {
            const int count = std::min(kPiece, rect.right() + 1 - x);
            const bool fixedPiece = FixedPiece(s, x, count, y);
            if (fixedPiece)
                FixedColumns(s, x, count, columns.data());
            else
                FloatingColumns(s, x, count, columns.data());
            const int row = fixedPiece ? FixedRow(s, y) : FloatingRow(s, y);
            MapRow(out + x, picture.constScanLine(row), columns.data(), count, colors);
        }
    }
}

bool DrawIndexed(QImage& target, const QRect& dest, const QImage& picture, const QRegion& clip) {
    if (target.format() != QImage::Format_RGB32 || picture.format() != QImage::Format_Indexed8 ||
        target.devicePixelRatio() != 1 || picture.devicePixelRatio() != 1 || picture.isNull())
        return false;
    const QList<QRgb> table = picture.colorTable();
    if (table.size() > 256)
        return false;
    std::array<QRgb, 256> colors;
    colors.fill(0xFF000000u);
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (qAlpha(table[i]) != 255)
            return false;
        colors[size_t(i)] = table[i];
    }
    if (dest.isEmpty())
        return true;
    const QRegion region = clip.intersected(dest.intersected(target.rect()));
    if (region.isEmpty())
        return true;
    const Sampling sampling = SamplingFor(dest, picture.size());
    std::vector<int> columns;
    for (const QRect& rect : region)
        DrawRect(target, rect, picture, sampling, colors.data(), columns);
    return true;
}

} // namespace

void DrawScaled(QImage& target, const QRect& dest, const QImage& picture, const QRegion& clip) {
    if (DrawIndexed(target, dest, picture, clip))
        return;
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setClipRegion(clip);
    painter.drawImage(dest, picture);
}
