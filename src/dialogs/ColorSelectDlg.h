#pragma once

#include "platform/raster/DibTypes.h"

#include <QDialog>

#include <cstdint>

// Picks one entry of a 256-colour palette from a 16 x 16 grid of cells, or none.
class CColorSelectDlg : public QDialog {
    Q_OBJECT

public:
    explicit CColorSelectDlg(QWidget* parent = nullptr);

    // The cell of client point (x, y): -1 outside the grid. A point in the gap between cells belongs
    // to the cell on its upper left.
    static int HitIndex(int x, int y);
    // A left click at (x, y) of the client area.
    void OnLButtonDown(int x, int y);
    // "選択しない": no colour, index 0; ends the dialog as OK does.
    void OnNoSelect();

    Palette m_palette = {};
    int32_t m_nIndex = 0;
    bool m_bSelected = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
