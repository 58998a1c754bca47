#pragma once

#include "documents/FrameDocState.h"
#include "platform/io/Status.h"
#include "platform/raster/DibTypes.h"

#include <cstdint>
#include <string>

// The contour data file: the outline of the first shape of a picture, traced pixel by pixel,
// reduced to straight runs and stored as a closed polygon.

enum class ContourFailure {
    None,
    // No pixel differs from the background, or the first one that does has no neighbour that does.
    NoShape,
    // The traced chain needs more than kMaxContourPoints points.
    TooManyPoints,
    // The outline needs more than kMaxContourSegments vertices.
    TooManySegments,
};

const char* ContourFailureText(ContourFailure failure);

// Traces the outline of the picture (its own size; rows bottom-up) into the points of the tables.
// The background is the colour of the top-left pixel; positions outside the picture read as
// background.
[[nodiscard]] bool TraceContour(const BitmapInfo256& info, const uint8_t* bits, ContourTables& tables,
                                ContourFailure& failure);

// The pattern number (0, or 3 to 32) of the three steps that follow point i of the traced chain.
int ContourPattern(const ContourTables& tables, int32_t i);

// Reduces the traced chain to the outline's vertices.
[[nodiscard]] bool SimplifyContour(ContourTables& tables, ContourFailure& failure);

// Writes the vertex count and the vertices but the last one; the target is replaced only by a
// complete file.
Status WriteContourFile(const std::string& path, const ContourTables& tables);

// The name the save dialog proposes: for a BMP document its path with the extension "dat", for the
// other kinds the document's title.
std::string ProposeContourFileName(bool bmpDocument, const std::string& path, const std::string& title);
