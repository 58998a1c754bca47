#pragma once

#include "views/FrameView.h"

class CBmpDoc;

// The view of a single picture: no playback, no scroll bar; the picture fills the client area.
class CBmpView : public CFrameView {
    Q_OBJECT

public:
    CBmpView(CBmpDoc& document, const ViewContext& context, QWidget* parent = nullptr);

    void DrawFrame() override;

protected:
    QSize PictureSize() const override;
    // The picture stays for one continuous-playback interval.
    void OnAutoPlayOpened() override;
};
