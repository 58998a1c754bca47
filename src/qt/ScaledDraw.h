#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

// Draws picture stretched over dest (nearest neighbour) into target, within clip only, pixel for
// pixel as QPainter::drawImage(dest, picture) under that clip region draws it without smoothing.
// An Indexed8 picture of opaque colours on an RGB32 target goes straight through its colour table,
// row by row, without a 32-bit copy of the picture; anything else is left to the painter.
void DrawScaled(QImage& target, const QRect& dest, const QImage& picture, const QRegion& clip);
