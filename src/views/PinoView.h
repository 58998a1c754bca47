#pragma once

#include "views/PlayingView.h"

#include <cstdint>

class CPinoDoc;

// The view of a Pino script: its frames are the steps of the script's main run. Moving to a frame
// positions the script there and executes the step; playback shows each frame for its own command's
// duration and repeats from the loop frame. The picture fills the client area.
class CPinoView : public CPlayingView {
    Q_OBJECT

public:
    CPinoView(CPinoDoc& document, const ViewContext& context, QWidget* parent = nullptr);

    CPinoDoc& GetPinoDoc() const { return m_pinoDoc; }

    void OnInitialUpdate() override;
    void DrawFrame() override;
    void OnTimer(int id) override;

    // Positions the script on frame n (not clamped), executes that step and draws it.
    void PositionFrame(int32_t n);
    void StartPlayback() override;
    void StopPlayback() override;
    // One scroll-bar message; thumb is the thumb position of SB_THUMBPOSITION and SB_THUMBTRACK.
    void OnHScroll(int code, int thumb);

    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;

    // Playback goes on while saving.
    void StopForSave() override {}
    bool OffersScriptExport() const override { return true; }
    void ShowSavedFrame() override;

    // The interval the playback timer (IDT_PLAY) is started with next: the duration of the frame
    // executed last.
    int32_t m_nStepInterval = 10;

protected:
    void StepNext() override;
    void StepPrev() override;
    void StepFirst() override { PositionFrame(0); }
    void StepLast() override;
    bool EndsWhilePlaying() const override { return false; }
    QSize PictureSize() const override;
    // The contour data command's traced points, in yellow at their picture coordinates.
    void PaintMarks(QPainter& painter) override;
    void OnSize() override;
    void showEvent(QShowEvent* event) override;
    // Scripts take no part in continuous playback.
    void OnAutoPlayOpened() override {}

private:
    // Draws a frame a step has executed; the contour points are covered until the next repaint that
    // the window system asks for (the window shown or resized) or the next contour command.
    void DrawStep();
    void RevealContourPoints();
    void OnPlayTick();
    void OnScrollAction(int action);
    int32_t ClampFrame(int32_t n) const;

    CPinoDoc& m_pinoDoc;
    bool m_bContourShown = false;
};
