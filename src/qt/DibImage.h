#pragma once

#include "platform/raster/DibSurface.h"

#include <QImage>

// A packed picture as a QImage of its own size, top row first: indexed depths as Format_Indexed8
// with the picture's colour table, 16 bits as RGB32, 24 bits as BGR888, 32 bits as RGB32. A null
// image for an invalid source.
QImage ImageFromDib(const DibSource& source);
