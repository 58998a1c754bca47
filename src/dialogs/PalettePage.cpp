/*
 * Chooses a 256-colour palette for a picture and previews the result. m_palette holds the base
 * palette and m_pPreview the picture mapped to it; the three bars shift only the preview's colour
 * table. Each palette button changes the mode flags, fills the base palette, rebuilds the preview
 * and then zeroes the bars. The background and transparent colours are palette indexes, and bits
 * of m_nGifFlags tell whether they are chosen. The caller sets the fields first and then calls
 * OnInitDialog.
 */
#include "dialogs/PalettePage.h"

#include "dialogs/ColorSelectDlg.h"
#include "documents/FrameDocState.h"
#include "documents/Palette.h"
#include "output/QualitySave.h"
#include "qt/DibImage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A shift of 255 is enough to take a channel from one end of its range to the other.
constexpr int kAdjustMax = 255;
constexpr int kAdjustPage = 16;

// Scroll codes of the adjustment bars.
enum { kLineLeft, kLineRight, kPageLeft, kPageRight, kThumbPosition, kThumbTrack, kLeft, kRight, kEndScroll };

// A widget painted by a function.
class CPaintBox : public QWidget {
public:
    CPaintBox(std::function<void(QPainter&)> paint, QWidget* parent)
        : QWidget(parent), m_paint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    // Runs on every repaint, so whatever it captures has to last as long as the widget.
    std::function<void(QPainter&)> m_paint;
};

// Lets one loop treat the channels alike: entry.*kChannels[1] is the green byte. The order matches
// m_pBars, m_pEdits and m_nAdjust.
uint8_t RgbQuad::*const kChannels[3] = {&RgbQuad::rgbRed, &RgbQuad::rgbGreen, &RgbQuad::rgbBlue};

} // namespace

CPalettePage::CPalettePage(const DibSource& source, DialogRunner runColorDialog, QWidget* parent)
    : QWidget(parent), m_source(source), m_runColorDialog(std::move(runColorDialog)) {
    setWindowTitle(QString::fromUtf8("256色パレットの設定"));
    auto* layout = new QGridLayout(this);
    const QFontMetrics metrics(font());
    m_pArea = new CPaintBox([this](QPainter& painter) { PaintPreview(painter); }, this);
    m_pArea->setObjectName(QStringLiteral("Control1000"));
    // 128 x 128 dialog units.
    m_pArea->setFixedSize(128 * metrics.averageCharWidth() / 4, 128 * metrics.height() / 8);
    layout->addWidget(m_pArea, 0, 0, 7, 1, Qt::AlignLeft | Qt::AlignTop);

    auto* buttons = new QHBoxLayout;
    const char* const texts[] = {"標準(&S)", "白黒(&W)", "最適(&O)", "高画質(&Q)"};
    // Runs parallel to texts and buttonIdsByMode, so a new button needs an entry in all three
    // arrays.
    void (CPalettePage::*const handlers[])() = {&CPalettePage::OnStandard, &CPalettePage::OnMono,
                                                &CPalettePage::OnOptimal, &CPalettePage::OnQuality};
    const int buttonIdsByMode[] = {1007, 1008, 1009, 1030};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(texts[i]), this);
        button->setObjectName(QStringLiteral("Control%1").arg(buttonIdsByMode[i]));
        connect(button, &QPushButton::clicked, this, handlers[i]);
        buttons->addWidget(button);
    }
    // Beside 高画質, which it refines: a table of its own for a frame the shared one fits badly.
    m_pLocal = new QCheckBox(QString::fromUtf8("ﾛｰｶﾙﾊﾟﾚｯﾄ(&L)"), this);
    m_pLocal->setObjectName(QStringLiteral("Control1033"));
    connect(m_pLocal, &QCheckBox::clicked, this, [this](bool ticked) { m_bQualityLocal = ticked ? 1 : 0; });
    buttons->addWidget(m_pLocal);
    layout->addLayout(buttons, 0, 1, 1, 3);
    layout->addWidget(new QLabel(QString::fromUtf8("最適ﾊﾟﾗﾒｰﾀ"), this), 1, 1);
    m_pTrackbar = new QSlider(Qt::Horizontal, this);
    m_pTrackbar->setObjectName(QStringLiteral("Control1010"));
    m_pTrackbar->setRange(0, kOptimalParameterMax);
    m_pTrackbar->setPageStep(2);
    m_pTrackbar->setTickInterval(2);
    m_pTrackbar->setTickPosition(QSlider::TicksBelow);
    // Moving the slider only stores the number; the palette is not built from it until 最適 is
    // pressed.
    connect(m_pTrackbar, &QSlider::valueChanged, this, [this](int value) { m_nOptimalParameter = value; });
    layout->addWidget(m_pTrackbar, 1, 2, 1, 2);
    auto* dither = new QHBoxLayout;
    m_pDither = new QCheckBox(QString::fromUtf8("ディザ(&D)"), this);
    m_pDither->setObjectName(QStringLiteral("Control1031"));
    // Radio buttons with the same parent exclude each other, so these two need no button group.
    m_pDiffusion = new QRadioButton(QString::fromUtf8("誤差拡散(&E)"), this);
    m_pDiffusion->setObjectName(QStringLiteral("Control1034"));
    m_pOrdered = new QRadioButton(QString::fromUtf8("ﾊﾟﾀｰﾝ(&P)"), this);
    m_pOrdered->setObjectName(QStringLiteral("Control1035"));
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(m_pDither), static_cast<QAbstractButton*>(m_pDiffusion),
          static_cast<QAbstractButton*>(m_pOrdered)}) {
        connect(button, &QAbstractButton::clicked, this, &CPalettePage::OnDitherChanged);
        dither->addWidget(button);
    }
    dither->addStretch();
    // How many colours 高画質 builds its palette of; offered while it is chosen.
    auto* colorsLabel = new QLabel(QString::fromUtf8("色数(&N)"), this);
    m_pColors = new QSpinBox(this);
    m_pColors->setObjectName(QStringLiteral("Control1036"));
    m_pColors->setRange(kQualityColorsMin, kPaletteEntries);
    // Set before the signal is connected, so the default does not count as a choice by the user.
    m_pColors->setValue(kQualityColorsDefault);
    colorsLabel->setBuddy(m_pColors);
    connect(m_pColors, &QSpinBox::valueChanged, this, [this](int colors) {
        // At 0 another palette is in use, and a new count must not replace it. While 高画質 is
        // chosen, a changed count rebuilds the palette at once.
        if (m_nQualityColors > 0 && colors != m_nQualityColors) {
            m_nQualityColors = colors;
            RebuildQualityPalette();
        }
    });
    dither->addWidget(colorsLabel);
    dither->addWidget(m_pColors);
    layout->addLayout(dither, 7, 1, 1, 3);

    const char* const colorLabels[] = {"背景色", "透明色"};
    const int swatchIds[] = {1023, 1027};
    const int buttonIds[] = {1025, 1026};
    for (int i = 0; i < 2; ++i) {
        layout->addWidget(new QLabel(QString::fromUtf8(colorLabels[i]), this), 2 + i, 1);
        m_pSwatches[i] = new CPaintBox(
            [this, i](QPainter& painter) {
                // Looked up when painting, by which time the assignment around this lambda is
                // done. The fill leaves a rim of one pixel: 30 x 14 of the 32 x 16 box.
                const QRect inner = m_pSwatches[i]->rect().adjusted(1, 1, -1, -1);
                painter.fillRect(inner, SwatchColor(i));
            },
            this);
        m_pSwatches[i]->setObjectName(QStringLiteral("Control%1").arg(swatchIds[i]));
        m_pSwatches[i]->setFixedSize(32, 16);
        layout->addWidget(m_pSwatches[i], 2 + i, 2);
        auto* pick = new QPushButton(QStringLiteral("..."), this);
        pick->setObjectName(QStringLiteral("Control%1").arg(buttonIds[i]));
        connect(pick, &QPushButton::clicked, this,
                i == 0 ? &CPalettePage::OnBackgroundColor : &CPalettePage::OnTransparentColor);
        layout->addWidget(pick, 2 + i, 3);
    }

    const char* const channelLabels[] = {"R:", "G:", "B:"};
    for (int c = 0; c < 3; ++c) {
        layout->addWidget(new QLabel(QString::fromUtf8(channelLabels[c]), this), 4 + c, 1);
        m_pBars[c] = new QScrollBar(Qt::Horizontal, this);
        m_pBars[c]->setObjectName(QStringLiteral("Control%1").arg(1001 + c));
        m_pBars[c]->setRange(-kAdjustMax, kAdjustMax);
        m_pBars[c]->setPageStep(kAdjustPage);
        m_pBars[c]->setMinimumWidth(128);
        // actionTriggered arrives before the bar takes its new value, so OnHScroll still finds the
        // old value there and works out the step itself.
        connect(m_pBars[c], &QScrollBar::actionTriggered, this,
                [this, c](int action) { OnScrollAction(c, action); });
        layout->addWidget(m_pBars[c], 4 + c, 2);
        m_pEdits[c] = new QLineEdit(this);
        m_pEdits[c]->setObjectName(QStringLiteral("Control%1").arg(1004 + c));
        m_pEdits[c]->setReadOnly(true);
        // The bar takes the keys (arrows, Page Up and Down, Home and End); the box only shows its value.
        m_pEdits[c]->setFocusPolicy(Qt::NoFocus);
        m_pBars[c]->setFocusPolicy(Qt::StrongFocus);
        // Right adds, Left takes away (a scroll bar's keys are inverted by default).
        m_pBars[c]->setInvertedControls(false);
        m_pEdits[c]->setFixedWidth(metrics.horizontalAdvance(QStringLiteral("-2550")));
        layout->addWidget(m_pEdits[c], 4 + c, 3);
    }
    // 非可逆圧縮: how far a colour may stray for shorter GIF data, offered while it is ticked; below the
    // others, and last in the Tab order.
    auto* lossy = new QHBoxLayout;
    m_pLossy = new QCheckBox(QString::fromUtf8("非可逆圧縮(&Y)"), this);
    m_pLossy->setObjectName(QStringLiteral("Control1037"));
    m_pLossyLevel = new QSpinBox(this);
    m_pLossyLevel->setObjectName(QStringLiteral("Control1038"));
    m_pLossyLevel->setRange(1, kLossyMax);
    m_pLossyLevel->setValue(kLossyDefault);
    m_pLossyLevel->setEnabled(false);
    connect(m_pLossy, &QCheckBox::clicked, this, [this](bool ticked) {
        m_pLossyLevel->setEnabled(ticked);
        // 0 means no lossy compression. The level stays in the spin box and is taken up again at
        // the next tick.
        m_nLossy = ticked ? m_pLossyLevel->value() : 0;
    });
    connect(m_pLossyLevel, &QSpinBox::valueChanged, this, [this](int level) {
        // Keeps a change of level from turning the compression on while the box is not ticked.
        if (m_nLossy > 0)
            m_nLossy = level;
    });
    lossy->addWidget(m_pLossy);
    lossy->addWidget(m_pLossyLevel);
    lossy->addStretch();
    layout->addLayout(lossy, 8, 1, 1, 3);
    // Tab goes as the controls are laid out: by rows, left to right.
    QList<QWidget*> order;
    // The "..." buttons are direct children as well. Only the palette buttons sit in the buttons
    // layout, so indexOf gives -1 for the others, which are added by name further down.
    for (QPushButton* button : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (buttons->indexOf(button) >= 0)
            order.append(button);
    }
    order << m_pLocal << m_pTrackbar;
    for (const int id : {1025, 1026})
        order << findChild<QPushButton*>(QStringLiteral("Control%1").arg(id));
    order << m_pBars[0] << m_pBars[1] << m_pBars[2] << m_pDither << m_pDiffusion << m_pOrdered << m_pColors
          << m_pLossy << m_pLossyLevel;
    // Each call links one pair, and going from the front makes a single chain of them.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

CPalettePage::~CPalettePage() = default;

// Shrinks a picture to fit the area with its proportions kept; one that fits already is not
// enlarged. 400 x 200 in an area of 100 x 100 takes the smaller of 0.25 and 0.5 and becomes 100 x
// 50.
QSize CPalettePage::PreviewSize(int width, int height, int areaWidth, int areaHeight) {
    if (width <= areaWidth && height <= areaHeight)
        return QSize(width, height);
    const double s = std::min(double(areaWidth) / width, double(areaHeight) / height);
    return QSize(int(width * s), int(height * s));
}

// Loads the controls from the fields. The base palette comes first, since the preview is mapped to
// it, and the bars are set before ApplyAdjustments, which reads them.
void CPalettePage::OnInitDialog() {
    BuildPaletteByMode(m_palette, m_dwFlags);
    RebuildPreview();
    for (int c = 0; c < 3; ++c)
        m_pBars[c]->setValue(m_nAdjust[c]);
    // The bars now equal m_nAdjust, so without true no channel would look changed and the stored
    // shifts would not reach the preview.
    ApplyAdjustments(true);
    if (m_source.header)
        m_previewSize =
            PreviewSize(m_source.Width(), m_source.Height(), m_pArea->width() + 1, m_pArea->height() + 1);
    // Unlike the other settings, this one starts from its default every time.
    m_nOptimalParameter = kOptimalParameterDefault;
    m_pTrackbar->setValue(kOptimalParameterDefault);
    m_pLocal->setChecked(m_bQualityLocal != 0);
    // Has to follow the line above: without a quality palette it clears the local choice and its
    // tick again.
    SetQualityColors(m_nQualityColors);
    // With no dithering, diffusion is still marked, so ticking the box later has a kind to start
    // with.
    m_pDither->setChecked(m_nDither != DITHER_NONE);
    (m_nDither == DITHER_ORDERED ? m_pOrdered : m_pDiffusion)->setChecked(true);
    m_pDiffusion->setEnabled(m_nDither != DITHER_NONE);
    m_pOrdered->setEnabled(m_nDither != DITHER_NONE);
    m_pLossy->setChecked(m_nLossy > 0);
    m_pLossyLevel->setEnabled(m_nLossy > 0);
    {
        // Loading the box must not write to m_nLossy through its valueChanged handler.
        const QSignalBlocker quiet(m_pLossyLevel);
        m_pLossyLevel->setValue(m_nLossy > 0 ? m_nLossy : kLossyDefault);
    }
}

// The kind is chosen while the box is ticked and kept, disabled, while it is not.
void CPalettePage::OnDitherChanged() {
    const bool ticked = m_pDither->isChecked();
    m_pDiffusion->setEnabled(ticked);
    m_pOrdered->setEnabled(ticked);
    m_nDither = !ticked ? DITHER_NONE : m_pOrdered->isChecked() ? DITHER_ORDERED : DITHER_DIFFUSION;
}

// The local choice and the colour count are offered with the quality palette only; another
// palette drops the local choice, and the count shown is kept for the next time 高画質 is chosen.
void CPalettePage::SetQualityColors(int32_t colors) {
    m_nQualityColors = colors;
    if (colors <= 0) {
        m_bQualityLocal = 0;
        m_pLocal->setChecked(false);
    } else {
        // Showing a stored count must not start a rebuild. The box clamps a count outside its
        // range, and the handler would take the clamped number for a change by the user.
        const QSignalBlocker quiet(m_pColors);
        m_pColors->setValue(colors);
    }
    m_pLocal->setEnabled(colors > 0);
    m_pColors->setEnabled(colors > 0);
}

// The preview at the picture's size with the base palette, the picture's pixels mapped to it.
void CPalettePage::RebuildPreview() {
    // Dropped first, so when no new preview can be made the pointer is null, which the other
    // methods test for.
    m_pPreview.reset();
    if (!m_source.header || !m_source.Valid())
        return;
    BitmapInfoHeader header = *m_source.header;
    // Turns the copied header into a plain one for 8 bits per pixel, uncompressed. A biClrUsed of
    // 0 means the full 256 colours at this depth.
    header.biSize = 40;
    header.biBitCount = 8;
    header.biCompression = 0;
    header.biClrUsed = 0;
    // biHeight is negative for a picture stored top down, and the size needs the number of rows.
    header.biSizeImage = DibRowBytes(header.biWidth, 8) * uint32_t(std::abs(header.biHeight));
    m_pPreview = DibSurface::Create(header, m_palette);
    if (m_pPreview)
        (void)BitBlt(*m_pPreview, 0, 0, m_source.Width(), m_source.Height(), m_source, 0, 0);
}

// Shifts the preview's colour table by the bars, which recolours the picture without mapping its
// pixels again. Without a preview m_nAdjust stays as it is, and OnScrollAction then puts the bar
// back.
void CPalettePage::ApplyAdjustments(bool initial) {
    if (!m_pPreview)
        return;
    Palette table;
    // Starts from the table in use, so a channel skipped below keeps the shift it has.
    std::memcpy(table, m_pPreview->Colors(), sizeof table);
    for (int c = 0; c < 3; ++c) {
        const int position = m_pBars[c]->value();
        if (position == m_nAdjust[c] && !initial)
            continue;
        m_nAdjust[c] = position;
        m_pEdits[c]->setText(QString::number(position));
        // Works from the base palette, not from the shifted table: red 240 with a shift of 30 is
        // cut to 255, and back at 0 it is 240 again. Adding to the shifted table would lose the
        // original.
        for (int i = 0; i < kPaletteEntries; ++i)
            table[i].*kChannels[c] = uint8_t(std::clamp(int(m_palette[i].*kChannels[c]) + position, 0, 255));
    }
    (void)m_pPreview->SetColorTable(0, kPaletteEntries, table);
}

// Works out the new position from the bar's old value and the scroll code; thumb counts only for
// the two thumb codes. From 250 a page right gives 266, which is clamped to 255.
void CPalettePage::OnHScroll(int channel, int code, int thumb) {
    QScrollBar* bar = m_pBars[channel];
    int position = bar->value();
    switch (code) {
    case kLineLeft:
        position -= 1;
        break;
    case kLineRight:
        position += 1;
        break;
    case kPageLeft:
        position -= kAdjustPage;
        break;
    case kPageRight:
        position += kAdjustPage;
        break;
    case kThumbPosition:
    case kThumbTrack:
        position = thumb;
        break;
    case kLeft:
        position = -kAdjustMax;
        break;
    case kRight:
        position = kAdjustMax;
        break;
    default:
        break;
    }
    bar->setValue(std::clamp(position, -kAdjustMax, kAdjustMax));
    // Reads the position from the bar, so it has to come after setValue.
    ApplyAdjustments(false);
    Redraw();
}

// The bar's own actions as scroll codes; the bar then shows the position taken.
void CPalettePage::OnScrollAction(int channel, int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        OnHScroll(channel, kLineLeft, 0);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        OnHScroll(channel, kLineRight, 0);
        break;
    case QAbstractSlider::SliderPageStepSub:
        OnHScroll(channel, kPageLeft, 0);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        OnHScroll(channel, kPageRight, 0);
        break;
    case QAbstractSlider::SliderToMinimum:
        OnHScroll(channel, kLeft, 0);
        break;
    case QAbstractSlider::SliderToMaximum:
        OnHScroll(channel, kRight, 0);
        break;
    case QAbstractSlider::SliderMove:
        // During a drag sliderPosition already follows the thumb, while value still holds the old
        // position.
        OnHScroll(channel, kThumbTrack, m_pBars[channel]->sliderPosition());
        break;
    default:
        return;
    }
    // Once this handler returns, the bar takes its value from the slider position, which its own
    // step has moved already. Setting it here makes the bar show the shift really in force.
    m_pBars[channel]->setSliderPosition(m_nAdjust[channel]);
}

// The callers rebuild the preview first, so its table holds the unshifted base palette and needs
// no ApplyAdjustments. Setting a bar's value triggers no scroll action.
void CPalettePage::ResetAdjustments() {
    for (int c = 0; c < 3; ++c) {
        m_nAdjust[c] = 0;
        m_pBars[c]->setValue(0);
        m_pEdits[c]->setText(QStringLiteral("0"));
    }
}

void CPalettePage::OnStandard() {
    SetQualityColors(0);
    BuildStandardPalette(m_palette);
    // Replaces only the palette mode and keeps the other bits of m_dwFlags.
    m_dwFlags = (m_dwFlags & ~FDF_PAL_MASK) | FDF_PAL_STANDARD;
    // Has to follow the new base palette, because the pixels are mapped to it anew.
    RebuildPreview();
    ResetAdjustments();
    Redraw();
}

void CPalettePage::OnMono() {
    // Leaves the quality mode, which also drops the local palette choice.
    SetQualityColors(0);
    BuildMonoPalette(m_palette);
    m_dwFlags = (m_dwFlags & ~FDF_PAL_MASK) | FDF_PAL_MONO;
    RebuildPreview();
    ResetAdjustments();
    Redraw();
}

void CPalettePage::OnOptimal() {
    SetQualityColors(0);
    m_dwFlags = (m_dwFlags & ~FDF_PAL_MASK) | FDF_PAL_OPTIMAL;
    // The colours shown are the seeds.
    Palette built;
    if (m_pPreview)
        std::memcpy(built, m_pPreview->Colors(), sizeof built);
    else
        std::memcpy(built, m_palette, sizeof built);
    // Built in a copy, so a failure leaves the base palette unchanged. The seeds contain the
    // current shifts, so a result becomes the new base and the bars can go back to 0.
    if (m_source.header && BuildOptimalPalette(m_source, m_nOptimalParameter, built))
        std::memcpy(m_palette, built, sizeof built);
    RebuildPreview();
    ResetAdjustments();
    Redraw();
}

void CPalettePage::OnQuality() {
    // Quality shares the mode bits of the optimal palette; a m_nQualityColors above 0 is what
    // tells the two apart.
    m_dwFlags = (m_dwFlags & ~FDF_PAL_MASK) | FDF_PAL_OPTIMAL;
    // Has to come before the rebuild, which reads the count from m_nQualityColors.
    SetQualityColors(m_pColors->value());
    RebuildQualityPalette();
}

// The preview's palette as 高画質 builds it from the picture shown.
void CPalettePage::RebuildQualityPalette() {
    ColorHistogram colors;
    SaveSettings used;
    // Only the flags and the two colour indexes are filled in; fixed is worked out from them and
    // handed to the palette builder.
    used.nGifFlags = m_nGifFlags;
    used.nTransparent = m_nTransparent;
    used.nBackground = m_nBackground;
    bool fixed[256];
    UsedPaletteEntries(used, fixed);
    // With no picture, or one that cannot be added to the histogram, the base palette stays, and
    // the preview and bars are still reset to it.
    if (m_source.header && colors.AddPicture(m_source, 1))
        (void)BuildQualityPalette(colors, m_nQualityColors, fixed, m_palette);
    RebuildPreview();
    ResetAdjustments();
    Redraw();
}

// Lets the user pick an entry for index; bit is the flag that tells whether that colour is in use.
// The dialog shows the preview's colours, shifts included.
void CPalettePage::PickColor(int32_t& index, int32_t bit) {
    CColorSelectDlg dialog(this);
    if (m_pPreview)
        std::memcpy(dialog.m_palette, m_pPreview->Colors(), sizeof dialog.m_palette);
    dialog.m_nIndex = index;
    dialog.m_bSelected = (m_nGifFlags & bit) != 0;
    // A click changes the dialog's fields before it is closed, so they are read only after OK or
    // 選択しない.
    if (m_runColorDialog(dialog) != QDialog::Accepted)
        return;
    // Choosing no colour sets the index to 0 and clears the choice through the flags below.
    index = dialog.m_nIndex;
    m_nGifFlags = bit == GIF_FLAG_TRANSPARENT ? WithTransparentChosen(m_nGifFlags, dialog.m_bSelected)
                                              : WithBackgroundChosen(m_nGifFlags, dialog.m_bSelected);
    // Sent after every accepted dialog, even when the flags come out the same.
    emit GifFlagsChanged(m_nGifFlags);
    Redraw();
}

void CPalettePage::OnBackgroundColor() {
    PickColor(m_nBackground, GIF_FLAG_RESTORE_BACKGROUND);
}

void CPalettePage::OnTransparentColor() {
    PickColor(m_nTransparent, GIF_FLAG_TRANSPARENT);
}

// Grey stands for a colour not chosen, a missing preview or an index outside the palette.
// Otherwise the colour comes from the preview's table, so it follows the bars.
QColor CPalettePage::SwatchColor(int which) const {
    const bool chosen = which == 0 ? (m_nGifFlags & GIF_FLAG_RESTORE_BACKGROUND) != 0
                                   : (m_nGifFlags & GIF_FLAG_TRANSPARENT) != 0;
    const int index = which == 0 ? m_nBackground : m_nTransparent;
    if (!chosen || !m_pPreview || index < 0 || index >= kPaletteEntries)
        return QColor(192, 192, 192);
    const RgbQuad& e = m_pPreview->Colors()[index];
    return QColor(e.rgbRed, e.rgbGreen, e.rgbBlue);
}

void CPalettePage::PaintPreview(QPainter& painter) {
    if (!m_pPreview)
        return;
    // The preview keeps the picture's full size and is scaled here at each repaint to the size
    // found in OnInitDialog.
    painter.drawImage(QRect(QPoint(0, 0), m_previewSize), ImageFromDib(m_pPreview->Source()));
}

// The swatches take their colours from the preview's table, so they are repainted together with
// it.
void CPalettePage::Redraw() {
    m_pArea->update();
    m_pSwatches[0]->update();
    m_pSwatches[1]->update();
}
