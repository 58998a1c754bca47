// The views' stretched drawing of 8-bit pictures against the painter's own, pixel for pixel.

#include "qt/ScaledDraw.h"
#include "GuiTests.h"

#include <QList>
#include <QPainter>
#include <QTest>

namespace {

// Every pixel its own colour index, every index its own colour: a pixel drawn from the wrong place shows.
QImage Pattern(QSize size, int alpha = 255) {
    QImage picture(size, QImage::Format_Indexed8);
    QList<QRgb> table(256);
    // Red equals the index, so no two entries are alike; blue wraps, as for 40: 280 & 255 = 24.
    // Entry 3 alone takes the given alpha.
    for (int i = 0; i < 256; ++i)
        table[i] = qRgba(i, 255 - i, (i * 7) & 255, i == 3 ? alpha : 255);
    picture.setColorTable(table);
    // Pixel (0, 0) gets index 3, so the entry with the given alpha is in every picture that is not
    // empty. A step right adds 7 and a step down adds 13, so neighbours differ both ways.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.scanLine(y)[x] = uchar((x * 7 + y * 13 + 3) & 255);
    }
    return picture;
}

// Goes row by row and returns an empty string when nothing differs. Both images need the same
// size, as the loops follow the expected one.
QString FirstDifference(const QImage& actual, const QImage& expected) {
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("first difference at %1, %2: %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16)
                    .arg(expected.pixel(x, y), 8, 16);
        }
    }
    return {};
}

} // namespace

class ScaledDrawTest : public QObject {
    Q_OBJECT

private slots:
    void sameAsThePainter_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("dest");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QList<QRect>>("clip");
        QTest::addColumn<int>("alpha");
        // Larger than every target below and starting left of and above it, so this clip hides
        // nothing.
        const QList<QRect> whole = {QRect(-100, -100, 5000, 5000)};
        QTest::newRow("200 %, whole")
            << QSize(40, 30) << QRect(0, 0, 80, 60) << QSize(81, 61) << whole << 255;
        // 150 % of 41 x 23 is 61.5 x 34.5, rounded up to 62 x 35, so source pixels do not all get
        // the same width.
        QTest::newRow("150 %, an L shown") << QSize(41, 23) << QRect(0, 0, 62, 35) << QSize(63, 36)
                                           << QList<QRect>{QRect(0, 0, 62, 10), QRect(0, 10, 17, 26)} << 255;
        QTest::newRow("75 %, a corner hidden") << QSize(64, 40) << QRect(0, 0, 48, 30) << QSize(49, 31)
                                               << QList<QRect>{QRect(0, 0, 30, 31)} << 255;
        // From row 8 to 17 the clip shows two separate parts, columns 0 to 11 and 20 to 39; above
        // and below that there is one.
        QTest::newRow("100 %, placed, bands of two parts")
            << QSize(30, 20) << QRect(5, 3, 30, 20) << QSize(40, 30)
            << QList<QRect>{QRect(0, 0, 12, 30), QRect(20, 8, 20, 10)} << 255;
        // 2668 / 73 is about 36.5 target pixels for each source pixel, and the row runs 620 pixels
        // past column 2048, where a restart at the wrong place would show.
        QTest::newRow("odd stretch over pieces of 2048")
            << QSize(73, 2) << QRect(0, 0, 2668, 4) << QSize(2669, 5) << whole << 255;
        QTest::newRow("odd stretch, parts of one band")
            << QSize(1000, 3) << QRect(1, 0, 2999, 7) << QSize(3001, 7)
            << QList<QRect>{QRect(700, 0, 1500, 7), QRect(2300, 2, 700, 3)} << 255;
        QTest::newRow("frame placed on a stretched screen")
            << QSize(13, 7) << QRect(17, 9, 29, 17) << QSize(60, 40) << whole << 255;
        QTest::newRow("stretched beyond fixed point")
            << QSize(2, 2) << QRect(0, 0, 1100, 600) << QSize(1100, 600)
            << QList<QRect>{QRect(0, 0, 1100, 3), QRect(300, 590, 5, 10)} << 255;
        // The destination spans columns -7 to 82 and rows -3 to 46, so it leaves the 60 x 40
        // target on all four sides.
        QTest::newRow("partly outside the target")
            << QSize(50, 30) << QRect(-7, -3, 90, 50) << QSize(60, 40) << whole << 255;
        // No rectangle makes an empty region, which means nothing may be drawn, not that clipping
        // is off.
        QTest::newRow("nothing shown")
            << QSize(20, 20) << QRect(0, 0, 40, 40) << QSize(41, 41) << QList<QRect>{} << 255;
        QTest::newRow("a translucent colour")
            << QSize(20, 10) << QRect(0, 0, 30, 15) << QSize(31, 16) << whole << 128;
    }

    // DrawScaled draws into an RGB32 image what QPainter::drawImage(dest, picture) under the same
    // clip region draws there.
    void sameAsThePainter() {
        QFETCH(QSize, picture);
        QFETCH(QRect, dest);
        QFETCH(QSize, target);
        QFETCH(QList<QRect>, clip);
        QFETCH(int, alpha);
        const QImage source = Pattern(picture, alpha);
        QRegion region;
        for (const QRect& rect : clip)
            region += rect;
        QImage expected(target, QImage::Format_RGB32);
        // Both images start from the same colour, so a pixel written outside the clip or the
        // destination shows, and the translucent entry has a known ground to blend with.
        expected.fill(qRgb(90, 100, 110));
        QImage actual = expected.copy();
        {
            // The inner block ends the painter before the image is compared.
            QPainter painter(&expected);
            // Smoothing would mix neighbouring pixels; without it each target pixel comes from one
            // source pixel, the result DrawScaled has to match.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.setClipRegion(region);
            painter.drawImage(dest, source);
        }
        DrawScaled(actual, dest, source, region);
        QVERIFY2(actual == expected, qPrintable(FirstDifference(actual, expected)));
    }
};

int RunScaledDrawTests(int argc, char** argv) {
    ScaledDrawTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScaledDrawTest.moc"
