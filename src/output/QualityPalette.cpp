/*
 * Chooses the colours of a 256-entry palette from a histogram of the pictures to be saved. Rows or
 * whole pictures are counted into ColorHistogram first, and BuildQualityPalette then fills the
 * entries that are not fixed. It takes the colours as they are when they all fit; otherwise it
 * starts from the boxes of WuQuantizer and improves them, by FitExactly when exact colours were
 * kept, or else by RefinePerceptually and a last step over the cells. PerceptualError and
 * PaletteError measure a finished palette against the same histogram, using the same nearest-entry
 * search as that last step.
 */
#include "output/QualityPalette.h"

#include "platform/io/BandThreads.h"
#include "platform/io/ThreadBudget.h"
#include "platform/raster/NearestColorMap.h"
#include "platform/raster/PixelAccess.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Bytes lie in the order blue, green, red. The step skips columns only, so thinning out rows is up
// to the caller: width 10 and step 4 read columns 0, 4 and 8. The step must be at least 1 or the
// loop does not advance.
void ColorHistogram::AddRow(const uint8_t* row, int width, int pixelBytes, int step) {
    const size_t advance = size_t(pixelBytes) * size_t(step);
    for (int x = 0; x < width; x += step, row += advance)
        Add(row[2], row[1], row[0]);
}

// Visits the same columns as AddRow does for the same step, but hands each colour to Count with a
// weight, so that one pass stands for a row seen many times.
void ColorHistogram::CountRowAgain(const uint8_t* row, int width, int pixelBytes, int step, uint64_t times) {
    const size_t advance = size_t(pixelBytes) * size_t(step);
    for (int x = 0; x < width; x += step, row += advance)
        Count(row[2], row[1], row[0], times);
}

bool ColorHistogram::AddPicture(const DibSource& picture, int step) {
    if (!picture.header || !picture.bits || picture.Width() <= 0 || picture.Height() <= 0)
        return false;
    // A step of 0 would keep both loops below from advancing.
    step = std::max(step, 1);
    const int bits = picture.header->biBitCount;
    const RgbQuad* table = picture.colors;
    // Without a colour table the indices of a 1, 4 or 8-bit picture stand for no colour.
    if (pixel::IsIndexed(bits) && !table)
        return false;
    for (int y = 0; y < picture.Height(); y += step) {
        const uint8_t* row = picture.Row(y);
        for (int x = 0; x < picture.Width(); x += step) {
            uint32_t value = 0;
            switch (bits) {
            case 1:
                value = pixel::Read<1>(row, x);
                break;
            case 4:
                value = pixel::Read<4>(row, x);
                break;
            case 8:
                value = pixel::Read<8>(row, x);
                break;
            case 16:
                value = pixel::Read<16>(row, x);
                break;
            case 24:
                value = pixel::Read<24>(row, x);
                break;
            case 32:
                value = pixel::Read<32>(row, x);
                break;
            default:
                // The depth is the same for every pixel, so this leaves at the very first one,
                // before anything has been counted.
                return false;
            }
            if (pixel::IsIndexed(bits)) {
                const RgbQuad& c = table[value];
                Add(c.rgbRed, c.rgbGreen, c.rgbBlue);
            } else {
                Add(RedOf(value), GreenOf(value), BlueOf(value));
            }
        }
    }
    return true;
}

// Passes every pixel to See, with no step, for as long as m_seen has something in it. An empty
// m_seen ends the walk, whether it is empty at the start or becomes so on the way.
void ColorHistogram::SeeAll(const DibSource& picture) {
    if (m_seen.empty() || !picture.header || !picture.bits)
        return;
    const int bytes = picture.header->biBitCount / 8;
    if (bytes != 3 && bytes != 4)
        return;
    for (int y = 0; y < picture.Height() && !m_seen.empty(); ++y) {
        const uint8_t* p = picture.Row(y);
        // No 24-bit colour has this value, so the first pixel of a row is always passed on. After
        // it, a run of equal pixels costs one call to See.
        uint32_t last = UINT32_MAX;
        for (int x = 0; x < picture.Width(); ++x, p += bytes) {
            const uint32_t rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            if (rgb == last)
                continue;
            last = rgb;
            See(rgb);
            if (m_seen.empty())
                return;
        }
    }
}

std::vector<ColorHistogram::Exact> ColorHistogram::ExactColors() const {
    std::vector<Exact> colours;
    for (size_t i = 0; i < m_exactKeys.size(); ++i) {
        // Keys are stored as the colour plus one, which leaves 0 to mark a free place. Black is
        // therefore held as 1 and comes out as 0.
        if (m_exactKeys[i] != 0)
            colours.push_back(Exact{m_exactKeys[i] - 1, m_exactCounts[i]});
    }
    // In colour order, so that the fit does not depend on the table's layout.
    std::sort(colours.begin(), colours.end(), [](const Exact& a, const Exact& b) { return a.rgb < b.rgb; });
    return colours;
}

// Zero means that nothing was counted, in which case BuildQualityPalette refuses to build.
uint64_t ColorHistogram::Total() const {
    uint64_t total = 0;
    for (const Cell& cell : m_cells)
        total += cell.count;
    return total;
}

namespace {

// Wu's quantiser over cumulative moments of the histogram: boxes of cells, each cut where the
// sum of the two halves' variances is least, the box of largest variance cut next.
class WuQuantizer {
public:
    // Over cells of `side` values a channel, red slowest.
    WuQuantizer(const std::vector<ColorHistogram::Cell>& cells, int side);
    // Up to `count` box means.
    std::vector<RgbQuad> Boxes(int count);

private:
    // Bounds are positions in the summed tables, one above the cell numbers: r0 = 0 and r1 = 4
    // take in cells 0 to 3. Two halves of a cut share the bound between them and neither overlap
    // nor leave a gap.
    struct Box {
        int r0, r1, g0, g1, b0, b1; // lower bounds exclusive
    };
    // The number of pixels and the sums of their red, green and blue, for a box or a part of one.
    struct Moments {
        int64_t w, r, g, b;
    };
    // With m_n = 33, At(1, 2, 3) is (33 + 2) * 33 + 3 = 1158.
    size_t At(int r, int g, int b) const { return (size_t(r) * m_n + size_t(g)) * m_n + size_t(b); }
    template <typename T>
    T Volume(const Box& x, const std::vector<T>& m) const;
    // Bottom and Top split Volume in two along one axis: added together, they give the part of the
    // box from its lower bound up to pos.
    template <typename T>
    T Bottom(const Box& x, int dir, const std::vector<T>& m) const;
    template <typename T>
    T Top(const Box& x, int dir, int pos, const std::vector<T>& m) const;
    Moments VolumeAll(const Box& x) const {
        return {Volume(x, m_w), Volume(x, m_r), Volume(x, m_g), Volume(x, m_b)};
    }
    double Variance(const Box& x) const;
    double Maximize(const Box& x, int dir, int first, int last, int& cut, const Moments& whole) const;
    bool Cut(Box& a, Box& b) const;

    int m_n; // cells a side, one more for the sums' zero row
    // Once the constructor is done, each element holds the sum over all cells up to and including
    // its position on all three axes, no longer the value of one cell.
    std::vector<int64_t> m_w, m_r, m_g, m_b;
    std::vector<double> m_2;
};

// m_n is declared before the tables and so is set before they are sized from it. All elements
// start at zero.
WuQuantizer::WuQuantizer(const std::vector<ColorHistogram::Cell>& cells, int side)
    : m_n(side + 1), m_w(size_t(m_n) * size_t(m_n) * size_t(m_n)), m_r(m_w.size()), m_g(m_w.size()),
      m_b(m_w.size()), m_2(m_w.size()) {
    const int kN = m_n;
    for (int r = 0; r < side; ++r)
        for (int g = 0; g < side; ++g)
            for (int b = 0; b < side; ++b) {
                const auto& c = cells[(size_t(r) * size_t(side) + size_t(g)) * size_t(side) + size_t(b)];
                // Shifted by one on each axis, so that the planes at position 0 stay zero and a
                // box that begins at the first cell needs no special case.
                const size_t i = At(r + 1, g + 1, b + 1);
                m_w[i] = int64_t(c.count);
                m_r[i] = int64_t(c.red);
                m_g[i] = int64_t(c.green);
                m_b[i] = int64_t(c.blue);
                m_2[i] = c.squares;
            }
    // Running sums over the three axes in turn.
    for (int r = 1; r < kN; ++r)
        for (int g = 1; g < kN; ++g)
            for (int b = 1; b < kN; ++b) {
                // After this pass an element holds the sum along blue: 1, 2, 3 become 1, 3, 6. The
                // loops must run upwards, since each element adds the neighbour that has already
                // been summed.
                const size_t i = At(r, g, b);
                m_w[i] += m_w[At(r, g, b - 1)];
                m_r[i] += m_r[At(r, g, b - 1)];
                m_g[i] += m_g[At(r, g, b - 1)];
                m_b[i] += m_b[At(r, g, b - 1)];
                m_2[i] += m_2[At(r, g, b - 1)];
            }
    for (int r = 1; r < kN; ++r)
        for (int g = 1; g < kN; ++g)
            for (int b = 1; b < kN; ++b) {
                // Adding the finished row before it extends the sums over green and blue.
                const size_t i = At(r, g, b), j = At(r, g - 1, b);
                m_w[i] += m_w[j];
                m_r[i] += m_r[j];
                m_g[i] += m_g[j];
                m_b[i] += m_b[j];
                m_2[i] += m_2[j];
            }
    for (int r = 1; r < kN; ++r)
        for (int g = 1; g < kN; ++g)
            for (int b = 1; b < kN; ++b) {
                // The third pass adds the red plane before, and every element is then the sum of
                // the whole block from the origin.
                const size_t i = At(r, g, b), j = At(r - 1, g, b);
                m_w[i] += m_w[j];
                m_r[i] += m_r[j];
                m_g[i] += m_g[j];
                m_b[i] += m_b[j];
                m_2[i] += m_2[j];
            }
}

// Reads the sum over a box from eight corners, whatever its size. In one dimension this would be
// m[r1] - m[r0]; in three, the blocks below each lower bound are taken away and the overlaps taken
// away twice are added back.
template <typename T>
T WuQuantizer::Volume(const Box& x, const std::vector<T>& m) const {
    return m[At(x.r1, x.g1, x.b1)] - m[At(x.r1, x.g1, x.b0)] - m[At(x.r1, x.g0, x.b1)] +
           m[At(x.r1, x.g0, x.b0)] - m[At(x.r0, x.g1, x.b1)] + m[At(x.r0, x.g1, x.b0)] +
           m[At(x.r0, x.g0, x.b1)] - m[At(x.r0, x.g0, x.b0)];
}

// The terms of Volume that hold the lower bound of the axis (0 red, 1 green, otherwise blue). They
// do not depend on where the box is cut, so Maximize reads them once per axis.
template <typename T>
T WuQuantizer::Bottom(const Box& x, int dir, const std::vector<T>& m) const {
    switch (dir) {
    case 0:
        return -m[At(x.r0, x.g1, x.b1)] + m[At(x.r0, x.g1, x.b0)] + m[At(x.r0, x.g0, x.b1)] -
               m[At(x.r0, x.g0, x.b0)];
    case 1:
        return -m[At(x.r1, x.g0, x.b1)] + m[At(x.r1, x.g0, x.b0)] + m[At(x.r0, x.g0, x.b1)] -
               m[At(x.r0, x.g0, x.b0)];
    default:
        return -m[At(x.r1, x.g1, x.b0)] + m[At(x.r1, x.g0, x.b0)] + m[At(x.r0, x.g1, x.b0)] -
               m[At(x.r0, x.g0, x.b0)];
    }
}

// The terms of Volume that hold the upper bound of the axis, with pos in its place.
template <typename T>
T WuQuantizer::Top(const Box& x, int dir, int pos, const std::vector<T>& m) const {
    switch (dir) {
    case 0:
        return m[At(pos, x.g1, x.b1)] - m[At(pos, x.g1, x.b0)] - m[At(pos, x.g0, x.b1)] +
               m[At(pos, x.g0, x.b0)];
    case 1:
        return m[At(x.r1, pos, x.b1)] - m[At(x.r1, pos, x.b0)] - m[At(x.r0, pos, x.b1)] +
               m[At(x.r0, pos, x.b0)];
    default:
        return m[At(x.r1, x.g1, pos)] - m[At(x.r1, x.g0, pos)] - m[At(x.r0, x.g1, pos)] +
               m[At(x.r0, x.g0, pos)];
    }
}

// The summed squared distance of the box's pixels from their mean, not divided by their number, so
// a box with many pixels weighs more. Two pixels with red 10 and 20 have squares of 500 and a sum
// of 30, which gives 500 - 900 / 2 = 50.
double WuQuantizer::Variance(const Box& x) const {
    const Moments v = VolumeAll(x);
    if (v.w <= 0)
        return 0;
    const double r = double(v.r), g = double(v.g), b = double(v.b);
    return Volume(x, m_2) - (r * r + g * g + b * b) / double(v.w);
}

// The sum of squares is the same wherever the box is cut, so the least variance of the halves is
// where the sum of their (r² + g² + b²) / w is largest. For reds 10, 20 and 100, cutting after 10
// scores 100 + 7200 = 7300 and after 20 scores 450 + 10000 = 10450, so the cut goes after 20. It
// stays at -1 when no position is usable.
double WuQuantizer::Maximize(const Box& x, int dir, int first, int last, int& cut,
                             const Moments& whole) const {
    const Moments base{Bottom(x, dir, m_w), Bottom(x, dir, m_r), Bottom(x, dir, m_g), Bottom(x, dir, m_b)};
    double best = 0;
    cut = -1;
    for (int i = first; i < last; ++i) {
        const Moments half{base.w + Top(x, dir, i, m_w), base.r + Top(x, dir, i, m_r),
                           base.g + Top(x, dir, i, m_g), base.b + Top(x, dir, i, m_b)};
        const Moments rest{whole.w - half.w, whole.r - half.r, whole.g - half.g, whole.b - half.b};
        // A cut with all pixels on one side separates nothing, and term would divide by zero.
        if (half.w == 0 || rest.w == 0)
            continue;
        auto term = [](const Moments& m) {
            const double r = double(m.r), g = double(m.g), b = double(m.b);
            return (r * r + g * g + b * b) / double(m.w);
        };
        const double score = term(half) + term(rest);
        // On equal scores the lowest position is kept.
        if (score > best) {
            best = score;
            cut = i;
        }
    }
    return best;
}

// Cuts along the axis with the best score, red before green before blue on a tie. The lower part
// stays in a and the upper goes to b: red bounds 0 to 32 cut at 12 become 0 to 12 and 12 to 32.
// When it returns false, a is unchanged and the caller does not count b.
bool WuQuantizer::Cut(Box& a, Box& b) const {
    const Moments whole = VolumeAll(a);
    int cutR, cutG, cutB;
    const double maxR = Maximize(a, 0, a.r0 + 1, a.r1, cutR, whole);
    const double maxG = Maximize(a, 1, a.g0 + 1, a.g1, cutG, whole);
    const double maxB = Maximize(a, 2, a.b0 + 1, a.b1, cutB, whole);
    b = a;
    if (maxR >= maxG && maxR >= maxB) {
        if (cutR < 0)
            return false;
        a.r1 = b.r0 = cutR;
    } else if (maxG >= maxR && maxG >= maxB) {
        if (cutG < 0)
            return false;
        a.g1 = b.g0 = cutG;
    } else {
        if (cutB < 0)
            return false;
        a.b1 = b.b0 = cutB;
    }
    return true;
}

std::vector<RgbQuad> WuQuantizer::Boxes(int count) {
    std::vector<Box> boxes(size_t(std::max(count, 1)));
    std::vector<double> variance(boxes.size(), 0.0);
    // The first box holds every cell. The lower bound 0 is exclusive and refers to the zero
    // planes.
    boxes[0] = Box{0, m_n - 1, 0, m_n - 1, 0, m_n - 1};
    auto volumeOf = [](const Box& x) { return (x.r1 - x.r0) * (x.g1 - x.g0) * (x.b1 - x.b0); };
    int made = 1;
    int next = 0;
    while (made < count) {
        if (Cut(boxes[size_t(next)], boxes[size_t(made)])) {
            // A box of a single cell cannot be cut further, so it gets a variance of 0 and is not
            // chosen again.
            variance[size_t(next)] = volumeOf(boxes[size_t(next)]) > 1 ? Variance(boxes[size_t(next)]) : 0;
            variance[size_t(made)] = volumeOf(boxes[size_t(made)]) > 1 ? Variance(boxes[size_t(made)]) : 0;
            ++made;
        } else {
            // The box has no usable cut. With its variance at 0, the search below moves on to
            // another one instead of returning to it.
            variance[size_t(next)] = 0;
        }
        next = int(std::max_element(variance.begin(), variance.begin() + made) - variance.begin());
        // No box is left that is worth cutting, so the result may have fewer colours than were
        // asked for.
        if (variance[size_t(next)] <= 0)
            break;
    }
    std::vector<RgbQuad> means;
    for (int i = 0; i < made; ++i) {
        const Moments v = VolumeAll(boxes[size_t(i)]);
        if (v.w <= 0)
            continue;
        // Adding half the count rounds to the nearest value: a sum of 25 over 10 pixels gives (25
        // + 5) / 10 = 3.
        auto mean = [&](int64_t sum) { return uint8_t(std::clamp<int64_t>((sum + v.w / 2) / v.w, 0, 255)); };
        means.push_back(RgbQuad{mean(v.b), mean(v.g), mean(v.r), 0});
    }
    return means;
}

// OKLab, a space in which equal distances look about equally different: lightness, then the
// green-red and blue-yellow axes, from sRGB channels of 0 to 255.
struct Lab {
    float l, a, b;
};

// Undoes the sRGB transfer curve, giving light from 0 to 1. The channel is a double because a
// cell's mean is rarely a whole number.
float Linear(double channel) {
    const double c = channel / 255.0;
    return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

// The reverse of Linear, rounded and clamped. A mean taken in OKLab can lie outside what sRGB can
// show: a linear value of -0.01 comes to about -33 and becomes 0.
uint8_t Encoded(double linear) {
    const double c =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(std::max(linear, 0.0), 1 / 2.4) - 0.055;
    return uint8_t(std::clamp(std::lround(c * 255.0), 0L, 255L));
}

// Two linear steps with a cube root between them: the light goes to three cone-like responses, and
// their roots go to lightness and the two colour axes.
Lab ToLab(double red, double green, double blue) {
    const float r = Linear(red), g = Linear(green), b = Linear(blue);
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// Runs ToLab backwards, with cubes undoing the roots. The values come out as blue, green, red, in
// the order of RgbQuad's members.
RgbQuad FromLab(const Lab& c) {
    const double l = std::pow(c.l + 0.3963377774 * c.a + 0.2158037573 * c.b, 3);
    const double m = std::pow(c.l - 0.1055613458 * c.a - 0.0638541728 * c.b, 3);
    const double s = std::pow(c.l - 0.0894841775 * c.a - 1.2914855480 * c.b, 3);
    return RgbQuad{Encoded(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s),
                   Encoded(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
                   Encoded(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s), 0};
}

// Points a part of a k-means pass takes at least.
constexpr size_t kPointsPerPart = 2048;

// k-means in OKLab over the histogram's cells (each by its mean colour and its count): the entries
// of `table` below `inUse` are the centres, those with a slot (the built ones) move to the mean of
// the cells nearest them, the fixed ones stay. `built` takes the moved colours.
void RefinePerceptually(const std::vector<ColorHistogram::Cell>& cells, const RgbQuad* table, int inUse,
                        const std::vector<int>& slotOf, int passes, std::vector<RgbQuad>& built) {
    struct Point {
        Lab lab;
        float weight;
    };
    std::vector<Point> points;
    for (const auto& cell : cells) {
        // An empty cell has no mean and would divide by zero below.
        if (!cell.count)
            continue;
        const double n = double(cell.count);
        points.push_back(
            {ToLab(double(cell.red) / n, double(cell.green) / n, double(cell.blue) / n), float(n)});
    }
    const size_t centres = size_t(inUse);
    // Centres are kept as floats in OKLab between passes, so that rounding to bytes happens once
    // at the end and small moves are not lost.
    std::vector<float> cl(centres), ca(centres), cb(centres);
    for (int i = 0; i < inUse; ++i) {
        const Lab lab = ToLab(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
        cl[size_t(i)] = lab.l;
        ca[size_t(i)] = lab.a;
        cb[size_t(i)] = lab.b;
    }
    // Each pass finds every point's nearest centre in parts side by side, then sums in point order,
    // so that the sums are the same whatever the threads.
    std::vector<uint8_t> nearest(points.size());
    BandThreads helpers;
    // 5000 points make 2 parts and 1000 points make 1, with no more parts than there are threads.
    const int parts =
        int(std::clamp<size_t>(points.size() / kPointsPerPart, 1, size_t(ThreadBudget::Threads())));
    for (int pass = 0; pass < passes; ++pass) {
        // The parts take no memory.
        (void)helpers.Run(parts, [&](int part) {
            const size_t end = points.size() * size_t(part + 1) / size_t(parts);
            // A part ends where the next begins, so each point is taken once: 4099 points in two
            // parts split into 0 to 2048 and 2049 to 4098. The parts only read the centres and
            // write separate ranges of nearest, so they need no lock.
            for (size_t k = points.size() * size_t(part) / size_t(parts); k < end; ++k) {
                const Point& p = points[k];
                int best = 0;
                float bestDistance = INFINITY;
                for (int i = 0; i < inUse; ++i) {
                    const float dl = cl[size_t(i)] - p.lab.l, da = ca[size_t(i)] - p.lab.a,
                                db = cb[size_t(i)] - p.lab.b;
                    const float d = dl * dl + da * da + db * db;
                    // On a tie the lowest index stays.
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = i;
                    }
                }
                // Fits a byte, since the palette has no more than 256 entries.
                nearest[k] = uint8_t(best);
            }
        });
        std::vector<double> sumL(built.size()), sumA(built.size()), sumB(built.size()), weight(built.size());
        for (size_t k = 0; k < points.size(); ++k) {
            const Point& p = points[k];
            const int slot = slotOf[nearest[k]];
            // The point belongs to a fixed entry. It pulls on no built one, which leaves the built
            // entries to the colours that the fixed ones do not cover.
            if (slot < 0)
                continue;
            sumL[size_t(slot)] += double(p.lab.l) * p.weight;
            sumA[size_t(slot)] += double(p.lab.a) * p.weight;
            sumB[size_t(slot)] += double(p.lab.b) * p.weight;
            weight[size_t(slot)] += p.weight;
        }
        for (int i = 0; i < inUse; ++i) {
            const int slot = slotOf[size_t(i)];
            // Fixed centres do not move, and a built centre that no point chose stays where it was
            // instead of dividing by zero.
            if (slot < 0 || weight[size_t(slot)] <= 0)
                continue;
            const double w = weight[size_t(slot)];
            cl[size_t(i)] = float(sumL[size_t(slot)] / w);
            ca[size_t(i)] = float(sumA[size_t(slot)] / w);
            cb[size_t(i)] = float(sumB[size_t(slot)] / w);
        }
    }
    for (int i = 0; i < inUse; ++i) {
        if (const int slot = slotOf[size_t(i)]; slot >= 0)
            built[size_t(slot)] = FromLab({cl[size_t(i)], ca[size_t(i)], cb[size_t(i)]});
    }
}

// k-means passes over exact colours at most; they stop when no colour changes its entry.
constexpr int kExactPasses = 12;

int Squared(int r, int g, int b, const RgbQuad& e) {
    // At most 3 * 255² = 195075, well within an int.
    const int dr = r - e.rgbRed, dg = g - e.rgbGreen, db = b - e.rgbBlue;
    return dr * dr + dg * dg + db * db;
}

// The built entries fitted to exact colours in red, green and blue, with the fixed entries `fixed`
// as centres that stay: first, while there are fewer than `wanted`, one more at the colour whose
// count times squared distance to the nearest entry is largest; then k-means passes.
void FitExactly(const std::vector<ColorHistogram::Exact>& colours, const std::vector<RgbQuad>& fixed,
                int wanted, std::vector<RgbQuad>& built) {
    // Gives the index of the nearest built entry, or -1 when a fixed one is strictly nearer. Built
    // entries are tried first, so they win a tie against a fixed one, and the lowest index wins
    // among themselves.
    auto nearest = [&](uint32_t rgb, int& distance) {
        const int r = int(rgb >> 16), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
        int best = -1;
        distance = INT_MAX;
        for (size_t i = 0; i < built.size(); ++i) {
            if (const int d = Squared(r, g, b, built[i]); d < distance) {
                distance = d;
                best = int(i);
            }
        }
        for (const RgbQuad& e : fixed) {
            if (const int d = Squared(r, g, b, e); d < distance) {
                distance = d;
                best = -1;
            }
        }
        return best;
    };
    // Each colour's squared distance to its nearest entry, kept up to date while entries are
    // added.
    std::vector<int> distance(colours.size());
    for (size_t k = 0; k < colours.size(); ++k)
        (void)nearest(colours[k].rgb, distance[k]);
    while (built.size() < size_t(wanted)) {
        size_t far = 0;
        double farthest = 0;
        for (size_t k = 0; k < colours.size(); ++k) {
            // Weighs how often a colour occurs against how badly it is served: 10 pixels at a
            // squared distance of 100 (1000) come before 100 pixels at 9 (900).
            if (const double e = double(colours[k].count) * distance[k]; e > farthest) {
                farthest = e;
                far = k;
            }
        }
        // Every colour already has an entry of its own, so more entries would gain nothing and the
        // list may stay shorter than wanted.
        if (farthest <= 0)
            break;
        const uint32_t rgb = colours[far].rgb;
        const RgbQuad added{uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0};
        built.push_back(added);
        for (size_t k = 0; k < colours.size(); ++k) {
            const uint32_t c = colours[k].rgb;
            // Only the new entry can bring a colour closer, so comparing with it alone saves
            // searching all the others again.
            distance[k] =
                std::min(distance[k], Squared(int(c >> 16), int(c >> 8 & 0xFF), int(c & 0xFF), added));
        }
    }
    // -2 is neither a built index nor the -1 of a fixed entry, so the first pass always counts as
    // a change.
    std::vector<int> owner(colours.size(), -2);
    for (int pass = 0; pass < kExactPasses; ++pass) {
        bool moved = false;
        std::vector<double> sumR(built.size()), sumG(built.size()), sumB(built.size()), weight(built.size());
        for (size_t k = 0; k < colours.size(); ++k) {
            int d = 0;
            const int to = nearest(colours[k].rgb, d);
            moved |= to != owner[k];
            owner[k] = to;
            if (to < 0)
                continue;
            const double n = double(colours[k].count);
            const uint32_t c = colours[k].rgb;
            sumR[size_t(to)] += n * double(c >> 16);
            sumG[size_t(to)] += n * double(c >> 8 & 0xFF);
            sumB[size_t(to)] += n * double(c & 0xFF);
            weight[size_t(to)] += n;
        }
        // The owners are those of the pass before, so the means would come out the same again.
        if (!moved)
            break;
        for (size_t i = 0; i < built.size(); ++i) {
            // An entry that owns no colour keeps its value.
            if (weight[i] <= 0)
                continue;
            built[i].rgbRed = uint8_t(std::clamp(std::lround(sumR[i] / weight[i]), 0L, 255L));
            built[i].rgbGreen = uint8_t(std::clamp(std::lround(sumG[i] / weight[i]), 0L, 255L));
            built[i].rgbBlue = uint8_t(std::clamp(std::lround(sumB[i] / weight[i]), 0L, 255L));
        }
    }
}

// More occupied cells than this and the palette is cut over cells of one bit less a channel: a busy
// picture's 256 colours lie far enough apart for them, and its cells twice as fine only move them
// to where they code worse. Fewer (text, flat colours, gradients) and the histogram's own cells keep
// apart the close colours that an edge or a gradient needs.
constexpr size_t kFineCellsMax = 4096;

// The cells of one bit less a channel, each the sum of the eight it covers.
std::vector<ColorHistogram::Cell> Coarser(const std::vector<ColorHistogram::Cell>& cells) {
    constexpr int side = ColorHistogram::kSide, half = side / 2;
    std::vector<ColorHistogram::Cell> coarse(size_t(half) * half * half);
    for (int r = 0; r < side; ++r)
        for (int g = 0; g < side; ++g)
            for (int b = 0; b < side; ++b) {
                const auto& c = cells[(size_t(r) * side + size_t(g)) * side + size_t(b)];
                // Halving each coordinate joins two neighbours per axis: red cells 6 and 7 both go
                // to 3. All fields are sums, so adding them keeps means and variances exact for
                // the larger cell.
                auto& to = coarse[(size_t(r / 2) * half + size_t(g / 2)) * half + size_t(b / 2)];
                to.count += c.count;
                to.red += c.red;
                to.green += c.green;
                to.blue += c.blue;
                to.squares += c.squares;
            }
    return coarse;
}

} // namespace

// The palette is both input and output: fixed entries are read as colours already there and are
// kept, and the free ones are replaced. When it returns false, the palette has not been touched.
bool BuildQualityPalette(const ColorHistogram& histogram, int colors, const bool fixed[256], RgbQuad* palette,
                         int perceptualPasses) {
    if (histogram.Total() == 0)
        return false;
    std::vector<int> freeIndices;
    for (int i = 0; i < kPaletteEntries; ++i) {
        if (!fixed[i])
            freeIndices.push_back(i);
    }
    // With every entry fixed there is nothing to choose, and the palette is good as it stands.
    if (freeIndices.empty())
        return true;
    const int fixedCount = kPaletteEntries - int(freeIndices.size());
    // The fixed entries count towards the number of colours: 64 colours with 20 fixed leave 44 to
    // build. With 16 colours and 20 fixed the result would be negative, and 1 is built all the
    // same.
    const int wanted = std::clamp(colors - fixedCount, 1, int(freeIndices.size()));
    const auto& few = histogram.FewColors();
    // All the colours fit, so each gets its own entry and the fitting steps below are skipped. An
    // empty list does not qualify, because the histogram is known to hold something here.
    const bool exact = !few.empty() && few.size() <= size_t(wanted);
    const std::vector<ColorHistogram::Cell>* cells = &histogram.Cells();
    // Declared outside the branch because cells may point to it until the end of the function.
    std::vector<ColorHistogram::Cell> coarse;
    int side = ColorHistogram::kSide;
    if (!exact && size_t(std::count_if(cells->begin(), cells->end(),
                                       [](const auto& c) { return c.count != 0; })) > kFineCellsMax) {
        coarse = Coarser(*cells);
        cells = &coarse;
        side /= 2;
    }
    std::vector<RgbQuad> built;
    if (exact) {
        for (uint32_t c : few)
            built.push_back(RgbQuad{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    } else {
        built = WuQuantizer(*cells, side).Boxes(wanted);
    }
    if (built.empty())
        return false;
    // Empty when the histogram kept no exact colours, in which case the cells are fitted instead.
    const std::vector<ColorHistogram::Exact> exactColours =
        exact ? std::vector<ColorHistogram::Exact>() : histogram.ExactColors();
    const bool fitExactly = !exactColours.empty();
    if (fitExactly) {
        std::vector<RgbQuad> fixedColours;
        for (int i = 0; i < kPaletteEntries; ++i) {
            if (fixed[i])
                fixedColours.push_back(palette[i]);
        }
        // May add entries up to wanted. That is never more than the free indices, so each built
        // entry still has a place.
        FitExactly(exactColours, fixedColours, wanted, built);
    }

    // The table as the mapping sees it: fixed entries where they are, built ones at the free
    // indices. Only the entries up to the last one in use are searched.
    RgbQuad table[kPaletteEntries];
    // All work is done on a copy, which goes back to the caller in one piece at the end.
    std::copy(palette, palette + kPaletteEntries, table);
    // Writes the three colour channels only and leaves each entry's reserved byte alone. It has to
    // run again after each step that changes built, since the searches read the table.
    auto place = [&]() {
        for (size_t k = 0; k < built.size(); ++k) {
            const int i = freeIndices[k];
            table[i].rgbRed = built[k].rgbRed;
            table[i].rgbGreen = built[k].rgbGreen;
            table[i].rgbBlue = built[k].rgbBlue;
        }
    };
    // With entries 0 to 9 fixed and 100 built, the last built one is at 109 and inUse is 110. The
    // loop then raises it if a fixed entry lies further up.
    int inUse = freeIndices[built.size() - 1] + 1;
    for (int i = inUse; i < kPaletteEntries; ++i)
        inUse = fixed[i] ? i + 1 : inUse;

    // k-means passes in a perceptual space over the cells; then each built entry goes to the mean
    // of the cells that the mapping gives it (squared distance over red, green and blue, the lowest
    // index on a tie), which can only lower the error of the mapping.
    std::vector<int> slotOf(kPaletteEntries, -1);
    for (size_t k = 0; k < built.size(); ++k)
        slotOf[size_t(freeIndices[k])] = int(k);
    if (!exact && !fitExactly && perceptualPasses > 0) {
        place();
        RefinePerceptually(*cells, table, inUse, slotOf, perceptualPasses, built);
    }
    if (!exact && !fitExactly) {
        place();
        const NearestColorMap map(table, inUse);
        std::vector<double> sumR(built.size()), sumG(built.size()), sumB(built.size()), weight(built.size());
        for (const auto& cell : *cells) {
            if (!cell.count)
                continue;
            const double n = double(cell.count);
            // The map takes whole channels, so the mean is rounded for the search, while the sums
            // below use the cell's exact totals.
            const uint8_t r = uint8_t(std::lround(double(cell.red) / n));
            const uint8_t g = uint8_t(std::lround(double(cell.green) / n));
            const uint8_t b = uint8_t(std::lround(double(cell.blue) / n));
            const int slot = slotOf[map.Nearest(r, g, b)];
            // The mapping gives this cell to an entry that is not ours to move.
            if (slot < 0)
                continue;
            sumR[size_t(slot)] += double(cell.red);
            sumG[size_t(slot)] += double(cell.green);
            sumB[size_t(slot)] += double(cell.blue);
            weight[size_t(slot)] += n;
        }
        for (size_t k = 0; k < built.size(); ++k) {
            if (weight[k] <= 0)
                continue;
            built[k].rgbRed = uint8_t(std::clamp(std::lround(sumR[k] / weight[k]), 0L, 255L));
            built[k].rgbGreen = uint8_t(std::clamp(std::lround(sumG[k] / weight[k]), 0L, 255L));
            built[k].rgbBlue = uint8_t(std::clamp(std::lround(sumB[k] / weight[k]), 0L, 255L));
        }
    }
    place();
    // Free entries left over repeat the first built colour. That one has a lower index than all of
    // them, so a search that keeps the lowest index on a tie never picks a repeat.
    const RgbQuad first = table[freeIndices[0]];
    for (size_t k = built.size(); k < freeIndices.size(); ++k) {
        RgbQuad& entry = table[freeIndices[k]];
        entry.rgbRed = first.rgbRed;
        entry.rgbGreen = first.rgbGreen;
        entry.rgbBlue = first.rgbBlue;
    }
    std::copy(table, table + kPaletteEntries, palette);
    return true;
}

namespace {

// The sum over the histogram's cells, each by its mean colour and weighted by its count, of
// distance(mean, the nearest entry).
template <typename Distance>
double SumOverCells(const ColorHistogram& histogram, const RgbQuad* palette, int count,
                    const Distance& distance) {
    // The entry is searched by squared distance in red, green and blue, whatever distance is then
    // summed. The result therefore judges the choice the mapping makes and not the best choice
    // under that measure.
    const NearestColorMap map(palette, count);
    double error = 0;
    for (const auto& cell : histogram.Cells()) {
        if (!cell.count)
            continue;
        const double n = double(cell.count);
        const double r = double(cell.red) / n, g = double(cell.green) / n, b = double(cell.blue) / n;
        const RgbQuad& e =
            palette[map.Nearest(uint8_t(std::lround(r)), uint8_t(std::lround(g)), uint8_t(std::lround(b)))];
        // Each cell counts as if all its pixels had its mean colour, so the spread inside a cell
        // is left out. The total is not divided by the number of pixels, and only sums over the
        // same histogram can be compared.
        error += n * distance(r, g, b, e);
    }
    return error;
}

} // namespace

// Sums the plain distance in OKLab, with the root taken, so one large miss weighs less here than
// among the squares of PaletteError.
double PerceptualError(const ColorHistogram& histogram, const RgbQuad* palette, int count) {
    return SumOverCells(histogram, palette, count, [](double r, double g, double b, const RgbQuad& e) {
        const Lab from = ToLab(r, g, b), to = ToLab(e.rgbRed, e.rgbGreen, e.rgbBlue);
        return std::sqrt(double((from.l - to.l) * (from.l - to.l) + (from.a - to.a) * (from.a - to.a) +
                                (from.b - to.b) * (from.b - to.b)));
    });
}

// Sums squared distances, the measure the mapping itself goes by. A mean of 10, 20, 30 mapped to
// 12, 20, 29 adds 4 + 0 + 1 = 5 for each pixel of the cell.
double PaletteError(const ColorHistogram& histogram, const RgbQuad* palette, int count) {
    return SumOverCells(histogram, palette, count, [](double r, double g, double b, const RgbQuad& e) {
        const double dr = r - e.rgbRed, dg = g - e.rgbGreen, db = b - e.rgbBlue;
        return dr * dr + dg * dg + db * db;
    });
}
