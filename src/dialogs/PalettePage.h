#pragma once

#include "documents/SaveSettings.h"
#include "platform/raster/DibSurface.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QDialog;
class QLineEdit;
class QPainter;
class QRadioButton;
class QScrollBar;
class QSlider;
class QSpinBox;

// Runs a dialog modally and gives its result; tests answer in place of the modal loop.
using DialogRunner = std::function<int(QDialog&)>;

// The output palette, its colour adjustment and the background and transparent colours, with an
// 8-bit preview of the current picture.
class CPalettePage : public QWidget {
    Q_OBJECT

public:
    CPalettePage(const DibSource& source, DialogRunner runColorDialog, QWidget* parent = nullptr);
    ~CPalettePage() override;

    void OnInitDialog();
    // One scroll message of channel 0 red, 1 green, 2 blue with its scroll code and thumb position.
    void OnHScroll(int channel, int code, int thumb);
    void OnStandard();
    void OnMono();
    void OnOptimal();
    // 高画質: a palette fitted to the frames saved, built for the preview from the current picture
    // and built again over all the frames when the save starts.
    void OnQuality();
    void OnBackgroundColor();
    void OnTransparentColor();

signals:
    // The background or transparent choice changed the frame flags (the disposal among them).
    void GifFlagsChanged(int32_t flags);

public:
    // The drawn size of a picture in an area of areaWidth x areaHeight: its own size when it fits,
    // else scaled down with its proportions.
    static QSize PreviewSize(int width, int height, int areaWidth, int areaHeight);

    const DibSurface* Preview() const { return m_pPreview.get(); }
    QSize PreviewDrawnSize() const { return m_previewSize; }
    QScrollBar* AdjustBar(int channel) const { return m_pBars[channel]; }
    QLineEdit* AdjustEdit(int channel) const { return m_pEdits[channel]; }
    QSlider* Trackbar() const { return m_pTrackbar; }
    QCheckBox* LocalBox() const { return m_pLocal; }
    QSpinBox* ColorCount() const { return m_pColors; }
    QCheckBox* DitherBox() const { return m_pDither; }
    QCheckBox* LossyBox() const { return m_pLossy; }
    QSpinBox* LossyLevel() const { return m_pLossyLevel; }
    // The kind of dithering while the dither box is ticked: DITHER_DIFFUSION or DITHER_ORDERED.
    QRadioButton* DitherKindButton(int32_t kind) const {
        return kind == DITHER_ORDERED ? m_pOrdered : m_pDiffusion;
    }
    QWidget* PictureArea() const { return m_pArea; }
    // The colour a swatch shows: 0 background, 1 transparent.
    QColor SwatchColor(int which) const;
    void PaintPreview(QPainter& painter);

    Palette m_palette = {}; // the base palette, without adjustment
    uint32_t m_dwFlags = 0;
    int32_t m_nAdjust[3] = {};
    int32_t m_nBackground = 0;
    int32_t m_nTransparent = 0;
    int32_t m_nGifFlags = 0;
    int m_nOptimalParameter = 2;
    int32_t m_nQualityColors = 0; // 0 unless 高画質 is chosen
    int32_t m_bQualityLocal = 0;
    int32_t m_nDither = DITHER_NONE;
    int32_t m_nLossy = 0; // the lossy GIF's colour bound; 0 off

private:
    void RebuildPreview();
    void ApplyAdjustments(bool initial);
    void ResetAdjustments();
    void Redraw();
    void PickColor(int32_t& index, int32_t bit);
    void OnScrollAction(int channel, int action);
    void OnDitherChanged();
    void SetQualityColors(int32_t colors);
    void RebuildQualityPalette();

    DibSource m_source;
    DialogRunner m_runColorDialog;
    std::unique_ptr<DibSurface> m_pPreview;
    QSize m_previewSize;
    QScrollBar* m_pBars[3] = {};
    QLineEdit* m_pEdits[3] = {};
    QSlider* m_pTrackbar = nullptr;
    QCheckBox* m_pLocal = nullptr;
    QSpinBox* m_pColors = nullptr;
    QCheckBox* m_pDither = nullptr;
    QRadioButton* m_pDiffusion = nullptr;
    QRadioButton* m_pOrdered = nullptr;
    QCheckBox* m_pLossy = nullptr;
    QSpinBox* m_pLossyLevel = nullptr;
    QWidget* m_pArea = nullptr;
    QWidget* m_pSwatches[2] = {};
};
