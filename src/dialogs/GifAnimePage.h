#pragma once

#include "documents/SaveSettings.h"

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

// An up-down control: a range and a position that it writes into its buddy edit box.
class CUpDown : public QWidget {
    Q_OBJECT

public:
    CUpDown(QLineEdit& buddy, QWidget* parent);
    void SetRange(int low, int high);
    void SetPos(int position);
    int Pos() const { return m_nPos; }
    QToolButton* UpButton() const { return m_pUp; }
    QToolButton* DownButton() const { return m_pDown; }

private:
    QLineEdit& m_buddy;
    QToolButton* m_pUp = nullptr;
    QToolButton* m_pDown = nullptr;
    int m_nLow = 0;
    int m_nHigh = 100;
    int m_nPos = 0;
};

// The frames to save, the frame interval and the loop switch.
class CGifAnimePage : public QWidget {
    Q_OBJECT

public:
    explicit CGifAnimePage(QWidget* parent = nullptr);

    void OnInitDialog();
    void OnSelect(int32_t select);
    // An edit box lost the keyboard focus: 1014 start, 1015 end, 1018 interval.
    void OnKillFocus(int id);
    // The frame flags chosen on the palette page: a disposal that restores the background or the
    // previous frame leaves nothing to optimise, so the optimise box is disabled, its tick kept.
    void SetGifFlags(int32_t flags);

    QRadioButton* SelectButton(int32_t select) const { return m_pSelect[select]; }
    QLineEdit* StartEdit() const { return m_pStart; }
    QLineEdit* EndEdit() const { return m_pEnd; }
    QLineEdit* IntervalEdit() const { return m_pInterval; }
    CUpDown* StartUpDown() const { return m_pStartSpin; }
    CUpDown* EndUpDown() const { return m_pEndSpin; }
    CUpDown* IntervalUpDown() const { return m_pIntervalSpin; }
    QCheckBox* LoopBox() const { return m_pLoop; }
    QCheckBox* OptimizeBox() const { return m_pOptimize; }

    int32_t m_nFrameSelect = SAVE_CURRENT;
    int32_t m_nStartFrame = 1;
    int32_t m_nEndFrame = 1;
    int32_t m_nInterval = 100;
    int32_t m_bNoLoop = 0;
    int32_t m_nFrameCount = 0;
    int32_t m_bOptimize = 0; // frames stored as the rectangles that change
    int32_t m_nGifFlags = 0; // read only: the palette page's

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRadioButton* m_pSelect[3] = {};
    QLineEdit* m_pStart = nullptr;
    QLineEdit* m_pEnd = nullptr;
    QLineEdit* m_pInterval = nullptr;
    CUpDown* m_pStartSpin = nullptr;
    CUpDown* m_pEndSpin = nullptr;
    CUpDown* m_pIntervalSpin = nullptr;
    QCheckBox* m_pLoop = nullptr;
    QCheckBox* m_pOptimize = nullptr;
};
