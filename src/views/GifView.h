#pragma once

#include "views/PlayingView.h"

class CGifDoc;

// The rectangle drawn last: left, top, right + 1, bottom + 1.
struct LastRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The view of an animated GIF: playback on the IDT_PLAY timer, stepping, the scroll bar, and each frame drawn
// at its scaled place on the logical screen.
class CGifView : public CPlayingView {
    Q_OBJECT

public:
    CGifView(CGifDoc& document, const ViewContext& context, QWidget* parent = nullptr);

    CGifDoc& GetGifDoc() const { return m_gifDoc; }

    void OnInitialUpdate() override;
    void DrawFrame() override;
    void OnTimer(int id) override;

    void StepTo(int frame);
    void StartPlayback() override;
    void StopPlayback() override;
    // One scroll-bar message; thumb is the thumb position of SB_THUMBPOSITION and SB_THUMBTRACK.
    void OnHScroll(int code, int thumb);

    void StopForSave() override { StopPlayback(); }
    bool OffersScriptExport() const override { return true; }
    void ShowSavedFrame() override;

    LastRect m_rcLast;

protected:
    void StepNext() override;
    void StepPrev() override;
    void StepFirst() override { StepTo(0); }
    void StepLast() override;
    QSize PictureSize() const override;
    void OnSize() override;
    void OnAutoPlayOpened() override;
    void EndAutoPlay() override;

private:
    void OnPlayTick();
    void OnScrollAction(int action);

    CGifDoc& m_gifDoc;
};
