#pragma once

#include "documents/FrameDoc.h"
#include "output/OutputKind.h"

#include <string>

class Ditherer;

// The pictures a save writes: the document's current picture scaled to the output, either as
// palette indices on the document's 8-bit output surface or as a 24-bit picture. The 8-bit indices
// are chosen against the unadjusted output palette; the palette that goes with them (the colour
// table of m_pOutHeader) is adjusted and then, with FDF_INVERT, inverted. Glass moves whole indices.

// Sizes the output header to the output rectangle on the current picture's header and the output
// palette (adjusted, inverted), and makes the surface. False when there is no picture or the surface
// cannot be made.
[[nodiscard]] bool PrepareOutputSurface(CFrameDoc& doc, const OutputRect& rect);
// Renders the current picture into the surface at the size its kind places it (a GIF frame: its
// scaled rectangle), making the surface anew when that size changes. False when no surface holds
// anything to write. With dithering chosen and a ditherer given, the picture is scaled in full
// colour and the ditherer, which carries what it needs from frame to frame, chooses the indices.
[[nodiscard]] bool RenderOutputFrame(CFrameDoc& doc, const OutputRect& rect, Ditherer* ditherer = nullptr);
// Destroys the surface; the header block stays with the document.
void ReleaseOutputSurface(CFrameDoc& doc);

// Where the current picture lies in the output.
OutputPlacement OutputPlacementOf(const CFrameDoc& doc, const OutputRect& rect);
// What a redraw of the view leaves behind for output: with glass or inversion on, the effects
// surface holding the picture as drawn. Without an effect there is nothing to do.
[[nodiscard]] bool RefreshEffectsSurface(CFrameDoc& doc, const OutputRect& rect);
// The current picture as a 24-bit BMP file at its output size. With an effect on, the source is the
// effects surface (the picture as last drawn); it must exist.
Status RenderFullColorOutput(CFrameDoc& doc, const OutputRect& rect, const std::string& path);
// The current picture as a 256-colour BMP file: prepare, render, write, release; with a quality
// palette chosen, the palette is built first, and dithering applies.
Status WritePaletteBmpOutput(CFrameDoc& doc, const OutputRect& rect, const std::string& path);
