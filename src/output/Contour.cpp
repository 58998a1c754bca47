/*
 * Finds the first shape in a picture, walks round its edge and saves the outline as a polygon.
 * TraceContour, SimplifyContour and WriteContourFile have to run in that order, because they hand
 * their results on in one ContourTables: the trace fills points, the reduction turns points into
 * segments, and the writer reads segments. nLastPoint and nSegments are the index of the last
 * entry in use, not a count of entries.
 */
#include "output/Contour.h"

#include "platform/io/AtomicOutputFile.h"
#include "platform/io/LittleEndian.h"

#include <vector>

namespace {

// The directions turn anticlockwise on screen, with y growing downwards: 0 is left, 2 down, 4
// right and 6 up. Opposite ones are 4 apart, so (d + 4) % 8 is the way back.
constexpr int kStepX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

struct Point {
    int32_t x;
    int32_t y;
    friend bool operator==(const Point&, const Point&) = default;
};

Point Step(Point p, int d) {
    return Point{p.x + kStepX[d], p.y + kStepY[d]};
}

bool Adjacent(Point a, Point b) {
    const int32_t dx = a.x - b.x;
    const int32_t dy = a.y - b.y;
    return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 && !(dx == 0 && dy == 0);
}

// Colours of the picture compared for equality only: the palette entry's red, green and blue at 8
// bits, the 15 colour bits at 16, the three colour bytes at 24 and 32, and 0 below 8 bits.
class PictureColours {
public:
    // Keeps a reference to the header and a pointer to the pixels, so both must outlive the
    // object. m_stride is worked out from m_width and m_depth and has to stay declared after them.
    PictureColours(const BitmapInfo256& info, const uint8_t* bits)
        : m_info(info), m_bits(bits), m_width(info.bmiHeader.biWidth), m_height(info.bmiHeader.biHeight),
          m_depth(info.bmiHeader.biBitCount), m_stride(DibRowBytes(m_width, m_depth)) {}

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool Inside(Point p) const { return p.x >= 0 && p.y >= 0 && p.x < m_width && p.y < m_height; }

    // Does no range check, so Inside has to hold first. Rows are stored bottom-up: in a picture 10
    // rows high, y = 0 reads stored row 9.
    uint32_t At(Point p) const {
        const uint8_t* row = m_bits + uint64_t(m_height - 1 - p.y) * m_stride;
        switch (m_depth) {
        case 8: {
            const RgbQuad& q = m_info.bmiColors[row[p.x]];
            return uint32_t(q.rgbRed) | (uint32_t(q.rgbGreen) << 8) | (uint32_t(q.rgbBlue) << 16);
        }
        case 16:
            return GetLE16(row + 2 * size_t(p.x)) & 0x7FFFu;
        case 24:
        case 32: {
            const uint8_t* px = row + size_t(m_depth / 8) * size_t(p.x);
            return uint32_t(px[0]) | (uint32_t(px[1]) << 8) | (uint32_t(px[2]) << 16);
        }
        default:
            return 0;
        }
    }

private:
    const BitmapInfo256& m_info;
    const uint8_t* m_bits;
    int32_t m_width;
    int32_t m_height;
    int m_depth;
    uint64_t m_stride;
};

class ChainRecorder {
public:
    explicit ChainRecorder(ContourTables& tables) : m_tables(tables) {}

    bool Store(Point p) {
        if (m_tables.nLastPoint + 1 >= kMaxContourPoints)
            return false;
        ++m_tables.nLastPoint;
        m_tables.points[m_tables.nLastPoint][0] = p.x;
        m_tables.points[m_tables.nLastPoint][1] = p.y;
        return true;
    }
    // A point not next to the last one is joined to it through its neighbour in the back direction.
    bool Record(Point p, int back) {
        const Point last = Last();
        if (p == last)
            return true;
        if (!Adjacent(p, last) && !Store(Step(p, back)))
            return false;
        return Store(p);
    }
    Point Last() const {
        return Point{m_tables.points[m_tables.nLastPoint][0], m_tables.points[m_tables.nLastPoint][1]};
    }

private:
    ContourTables& m_tables;
};

Point PointAt(const ContourTables& tables, int32_t i) {
    return Point{tables.points[i][0], tables.points[i][1]};
}

Point Delta(const ContourTables& tables, int32_t i) {
    const Point a = PointAt(tables, i - 1);
    const Point b = PointAt(tables, i);
    return Point{b.x - a.x, b.y - a.y};
}

// The three-step shapes of the classification; each component is 0, the horizontal sign h or the
// vertical sign v.
enum Component { Z, H, V };
// One shape stands for four pattern numbers. base is the number for h = -1 and v = -1; a positive
// h adds 2 and a positive v adds 1.
struct Shape {
    Component steps[3][2];
    int base;
};
constexpr Shape kShapes[] = {
    {{{H, Z}, {H, V}, {H, Z}}, 3},  {{{H, V}, {H, Z}, {H, V}}, 7},  {{{H, V}, {H, V}, {H, V}}, 11},
    {{{H, V}, {Z, V}, {H, V}}, 15}, {{{Z, V}, {H, V}, {Z, V}}, 19}, {{{H, Z}, {H, Z}, {H, V}}, 25},
    {{{Z, V}, {Z, V}, {H, V}}, 29},
};

// Steps from one repeat to the next: shapes below 25 need a joining diagonal after their three
// steps, those from 25 up already end in one.
int PeriodOf(int pattern) {
    return pattern >= 25 ? 3 : 4;
}

// The diagonal (h, v) of a pattern.
Point DiagonalOf(int pattern) {
    // Takes the signs back out of the number: 18 is 15 + 2 + 1, (18 - 3) % 4 is 3, and that gives
    // (1, 1).
    const int index = pattern >= 25 ? (pattern - 25) % 4 : (pattern - 3) % 4;
    return Point{index < 2 ? -1 : 1, index % 2 == 0 ? -1 : 1};
}

} // namespace

const char* ContourFailureText(ContourFailure failure) {
    switch (failure) {
    case ContourFailure::NoShape:
        return "the picture has no shape to trace";
    case ContourFailure::TooManyPoints:
        return "the outline needs more than 8192 points";
    case ContourFailure::TooManySegments:
        return "the outline needs more than 512 vertices";
    default:
        return "no failure";
    }
}

bool TraceContour(const BitmapInfo256& info, const uint8_t* bits, ContourTables& tables,
                  ContourFailure& failure) {
    tables.nLastPoint = 0;
    tables.nSegments = 0;
    failure = ContourFailure::NoShape;
    const PictureColours picture(info, bits);
    if (picture.Width() <= 0 || picture.Height() <= 0)
        return false;
    const uint32_t background = picture.At(Point{0, 0});
    auto isBackground = [&](Point p) { return !picture.Inside(p) || picture.At(p) == background; };

    Point start{-1, -1};
    for (int32_t y = 0; y + 1 < picture.Height() && start.x < 0; ++y) {
        for (int32_t x = 0; x + 1 < picture.Width(); ++x) {
            if (!isBackground(Point{x, y})) {
                start = Point{x, y};
                break;
            }
        }
    }
    if (start.x < 0)
        return false;
    tables.points[0][0] = start.x;
    tables.points[0][1] = start.y;

    Point current = start;
    int back = -1;
    for (int d = 0; d < 8; ++d) {
        if (!isBackground(Step(start, d))) {
            current = Step(start, d);
            back = (d + 4) % 8;
            break;
        }
    }
    if (back < 0)
        return false;
    ChainRecorder chain(tables);
    failure = ContourFailure::TooManyPoints;
    if (!chain.Store(current))
        return false;

    // Every (pixel, back direction) state can come at most once before the walk would go round for
    // ever, so the walk is cut off after that many steps.
    const uint64_t limit = 8 * uint64_t(picture.Width()) * uint64_t(picture.Height()) + 8;
    for (uint64_t steps = 0; !(current == start); ++steps) {
        if (steps > limit) {
            failure = ContourFailure::NoShape;
            return false;
        }
        int found = -1;
        // The search starts just past the way back, which keeps the walk on the edge of the shape.
        // The way back itself comes last, at k = 8, so the walk can turn round at the tip of a
        // thin line.
        for (int k = 1; k <= 8; ++k) {
            const int d = (back + k) % 8;
            if (!isBackground(Step(current, d))) {
                found = d;
                break;
            }
        }
        if (found < 0) {
            failure = ContourFailure::NoShape;
            return false;
        }
        current = Step(current, found);
        back = (found + 4) % 8;
        bool ok = true;
        // Moves left or downwards record the pixel itself; moves right or up-right record the
        // pixel below, and moves up or up-left the one to the right, if that is background. This
        // way the outline spans the full width and height of the pixels. A 2 x 2 block at (1, 1)
        // gives (1, 1), (1, 2), (2, 3), (3, 2), (3, 1), (2, 1), (1, 1), with (3, 2) and (2, 1) put
        // in by Record as joining points.
        if (back >= 4) {
            ok = chain.Record(current, back);
        } else if (back <= 1) {
            const Point below{current.x, current.y + 1};
            if (isBackground(below))
                ok = chain.Record(below, back);
        } else {
            const Point right{current.x + 1, current.y};
            if (isBackground(right))
                ok = chain.Record(right, back);
        }
        if (!ok)
            return false;
    }
    failure = ContourFailure::None;
    return true;
}

// Reads h and v from the steps that should carry them, then requires all three steps to fit
// exactly. Steps (1, 0), (1, -1), (1, 0) give h = 1 and v = -1 and fit the first shape: 3 + 2 + 0
// = 5.
int ContourPattern(const ContourTables& tables, int32_t i) {
    if (i < 0 || i + 3 > tables.nLastPoint)
        return 0;
    const Point s[3] = {Delta(tables, i + 1), Delta(tables, i + 2), Delta(tables, i + 3)};
    for (const Shape& shape : kShapes) {
        int h = 0;
        int v = 0;
        for (int k = 0; k < 3; ++k) {
            if (shape.steps[k][0] == H && h == 0)
                h = s[k].x;
            if (shape.steps[k][1] == V && v == 0)
                v = s[k].y;
        }
        if ((h != 1 && h != -1) || (v != 1 && v != -1))
            continue;
        bool matches = true;
        for (int k = 0; k < 3 && matches; ++k) {
            const int wantX = shape.steps[k][0] == H ? h : 0;
            const int wantY = shape.steps[k][1] == V ? v : 0;
            matches = s[k].x == wantX && s[k].y == wantY;
        }
        if (matches)
            return shape.base + (h < 0 ? 0 : 2) + (v < 0 ? 0 : 1);
    }
    return 0;
}

// Each round runs j to just past the longest run from point i, then makes point j - 1 a vertex and
// the next start. j ends at i + 2 or more, so every round moves on. The 2 x 2 block loses only (2,
// 1) and ends with nSegments 5.
bool SimplifyContour(ContourTables& tables, ContourFailure& failure) {
    failure = ContourFailure::None;
    const int32_t last = tables.nLastPoint;
    tables.segments[0][0] = tables.points[0][0];
    tables.segments[0][1] = tables.points[0][1];
    tables.nSegments = 0;
    auto addVertex = [&](int32_t index) {
        if (tables.nSegments + 1 >= kMaxContourSegments)
            return false;
        ++tables.nSegments;
        tables.segments[tables.nSegments][0] = tables.points[index][0];
        tables.segments[tables.nSegments][1] = tables.points[index][1];
        return true;
    };
    int32_t i = 0;
    while (i < last) {
        const int a = ContourPattern(tables, i);
        int32_t j = i;
        if (a != 0) {
            const Point diagonal = DiagonalOf(a);
            const int period = PeriodOf(a);
            for (;;) {
                j += period;
                // A repeat counts only if a diagonal leads into it and its pattern is the same.
                // From 25 up that diagonal is the pattern's own third step, so j - 1 lies before
                // it and the next segment begins with it.
                if (j > last || !(Delta(tables, j) == diagonal) || ContourPattern(tables, j) != a)
                    break;
            }
        } else {
            const Point s = Delta(tables, i + 1);
            const Point from = PointAt(tables, i);
            // Without a pattern the first step decides: a run lasts while x, y or the unit
            // diagonal step stays the same, and any other step becomes a segment of its own.
            if (s.x == 0) {
                for (j = i + 2; j <= last && PointAt(tables, j).x == from.x; ++j) {
                }
            } else if (s.y == 0) {
                for (j = i + 2; j <= last && PointAt(tables, j).y == from.y; ++j) {
                }
            } else if ((s.x == 1 || s.x == -1) && (s.y == 1 || s.y == -1)) {
                for (j = i + 1; j <= last && Delta(tables, j) == s; ++j) {
                }
            } else {
                j = i + 2;
            }
        }
        if (!addVertex(j - 1)) {
            failure = ContourFailure::TooManySegments;
            return false;
        }
        i = j - 1;
    }
    return true;
}

// The layout is a 4-byte count, then x and y in 4 bytes each, little-endian, so vertex 1 sits at
// bytes 12 and 16. Taking nSegments as the count leaves out the last vertex.
Status WriteContourFile(const std::string& path, const ContourTables& tables) {
    const int32_t count = tables.nSegments;
    if (count < 0 || count >= kMaxContourSegments)
        return Status(StatusCode::Refused, "no contour to write");
    std::vector<uint8_t> bytes(4 + 8 * size_t(count));
    PutLE32(bytes.data(), uint32_t(count));
    for (int32_t k = 0; k < count; ++k) {
        PutLE32(bytes.data() + 4 + 8 * size_t(k), uint32_t(tables.segments[k][0]));
        PutLE32(bytes.data() + 8 + 8 * size_t(k), uint32_t(tables.segments[k][1]));
    }
    AtomicOutputFile file;
    if (Status status = file.Begin(path); !status)
        return status;
    (void)file.Write(bytes.data(), bytes.size());
    return file.Commit();
}

std::string ProposeContourFileName(bool bmpDocument, const std::string& path, const std::string& title) {
    if (!bmpDocument)
        return title;
    // Only a dot four places from the end marks an extension to replace: "a.bmp" gives "a.dat",
    // but "a.jpeg" gives "a.jpeg.dat".
    if (path.size() >= 4 && path[path.size() - 4] == '.')
        return path.substr(0, path.size() - 3) + "dat";
    return path + ".dat";
}
