#pragma once

#include "views/FrameView.h"

#include <cstdint>

// The base of the views that play (GIF, script, movie): the playing and repeat state and the
// playback commands (play, stop, repeat, next, previous, first, last) with their enable rules.
class CPlayingView : public CFrameView {
public:
    CPlayingView(CFrameDoc& document, const ViewContext& context, QWidget* parent = nullptr)
        : CFrameView(document, context, true, parent) {}

    virtual void StartPlayback() = 0;
    virtual void StopPlayback() = 0;

    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;

    int32_t m_bPlaying = 0;
    int32_t m_bRepeat = 0;

protected:
    // The stepping commands.
    virtual void StepNext() = 0;
    virtual void StepPrev() = 0;
    virtual void StepFirst() = 0;
    virtual void StepLast() = 0;
    // Whether first and last stay enabled during playback.
    virtual bool EndsWhilePlaying() const { return true; }
    // The playback commands' enable and check state; false for other commands.
    bool UpdatePlaybackCommands(CCmdUI& cmdUI) const {
        return UpdatePlaybackCmdUI(cmdUI, m_bPlaying != 0, m_bRepeat != 0, EndsWhilePlaying());
    }
};
