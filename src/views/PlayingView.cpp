/*
 * Maps the playback commands to the virtual start, stop and step methods of the derived view and
 * passes other commands to CFrameView. Repeat only flips m_bRepeat, which the playing view reads
 * when it reaches the end.
 */
#include "views/PlayingView.h"

#include "qt/CommandIds.h"

bool CPlayingView::OnCmdMsg(int id) {
    switch (id) {
    case ID_PLAY:
        StartPlayback();
        return true;
    case ID_STOP:
        StopPlayback();
        return true;
    case ID_REPEAT:
        m_bRepeat = !m_bRepeat;
        return true;
    case ID_NEXT:
        StepNext();
        return true;
    case ID_PREV:
        StepPrev();
        return true;
    case ID_FIRST:
        StepFirst();
        return true;
    case ID_LAST:
        StepLast();
        return true;
    default:
        return CFrameView::OnCmdMsg(id);
    }
}

bool CPlayingView::OnUpdateCmdUI(CCmdUI& cmdUI) {
    return UpdatePlaybackCommands(cmdUI) || CFrameView::OnUpdateCmdUI(cmdUI);
}
