#pragma once

#include "views/GifView.h"
#include "views/PlayingView.h"

#include <memory>

class CQtAudioOutput;
class CTarvoDoc;
class CVideoWindow;

// The view of a movie. The graph's video window covers the client area and shows the frame at the
// graph's position; the view moves the position, runs or pauses the graph and polls it on the IDT_PLAY timer.
// With glass or inversion on the video window is hidden and the view draws the frame it reads from
// the graph, stepping the paused graph on the IDT_PLAY_MOVIE timer while playing.
class CTarvoView : public CPlayingView {
    Q_OBJECT

public:
    CTarvoView(CTarvoDoc& document, const ViewContext& context, QWidget* parent = nullptr);
    ~CTarvoView() override;

    CTarvoDoc& GetTarvoDoc() const { return m_tarvoDoc; }
    CVideoWindow* VideoWindow() const { return m_pVideo; }
    CQtAudioOutput* AudioOutput() const { return m_pAudio.get(); }

    void OnInitialUpdate() override;
    // Draws the frame at the graph's position through the effects; only while an effect is on.
    void DrawFrame() override;
    void OnTimer(int id) override;

    void StartPlayback() override;
    void StopPlayback() override;
    void OnNext();
    void OnPrev();
    void OnFirst();
    void OnLast();
    // One scroll-bar message; thumb is the thumb position of SB_THUMBPOSITION and SB_THUMBTRACK.
    void OnHScroll(int code, int thumb);

    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;

    int32_t m_nScrollMax = 0;

protected:
    void StepNext() override { OnNext(); }
    void StepPrev() override { OnPrev(); }
    void StepFirst() override { OnFirst(); }
    void StepLast() override { OnLast(); }
    QSize PictureSize() const override;
    void OnSize() override;
    void OnAutoPlayOpened() override;
    void EndAutoPlay() override;
    void StopForSave() override { StopPlayback(); }
    bool PrepareSaveSettings() override;
    void ShowSavedFrame() override;

private:
    bool EffectOn() const;
    // The video window over the client area plus one pixel.
    void PlaceVideoWindow();
    void OnEffectChanged();
    void OnPlayTick();
    void OnEffectTick();
    void NotifyPlaybackEnded();
    int PlayInterval() const;
    bool AtEnd(double position) const;
    void OnScrollAction(int action);

    CTarvoDoc& m_tarvoDoc;
    CVideoWindow* m_pVideo = nullptr;
    std::unique_ptr<CQtAudioOutput> m_pAudio;
};
