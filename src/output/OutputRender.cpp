/*
 * Turns the document's current picture into what a save writes. In the 8-bit path
 * PrepareOutputSurface sets up the header, palette and surface, RenderOutputFrame fills the
 * surface with indices and then finishes the palette, and ReleaseOutputSurface ends its life.
 * These steps share m_pOutHeader, m_hOutDC and m_pOutBits in the document, and the header and the
 * surface must agree in size before anything is drawn. WritePaletteBmpOutput runs the whole path
 * for one file. RenderFullColorOutput needs none of that shared state and scales into a 24-bit
 * surface of its own. The document's output kind fetches the picture and says where it is placed.
 */
#include "output/OutputRender.h"

#include "documents/Effects.h"
#include "documents/Palette.h"
#include "output/BmpOutput.h"
#include "output/Dither.h"
#include "output/OutputKinds.h"
#include "output/QualitySave.h"
#include "platform/io/OutputError.h"

#include <cstring>

namespace {

// The output header: the picture's header at the given size, 8 bits, colours used 0, with the
// output palette.
bool BuildOutputHeader(BitmapInfo256& out, const BitmapInfoHeader& picture, const Palette& palette, int width,
                       int height) {
    // Starting from the picture's header keeps the fields that are not set below. Zero colours
    // used means a full table of 256 entries at 8 bits.
    out.bmiHeader = picture;
    out.bmiHeader.biBitCount = 8;
    out.bmiHeader.biClrUsed = 0;
    out.bmiHeader.biWidth = width;
    out.bmiHeader.biHeight = height;
    std::memcpy(out.bmiColors, palette, sizeof(Palette));
    return ComputeSizeImage(out.bmiHeader) && out.bmiHeader.biSizeImage != 0;
}

bool SurfaceHasSize(const DibSurface& surface, int width, int height) {
    return surface.Width() == width && surface.Height() == height;
}

// Adjustment, then inversion, of the palette that goes with the indices.
void FinishPalette(CFrameDoc& doc) {
    // Works on the header's copy of the palette. m_outputPalette stays unadjusted, so the next
    // BuildOutputHeader starts from it again and adjustments do not add up from frame to frame.
    const SaveSettings& save = doc.m_save;
    ApplyColorAdjustment(doc.m_pOutHeader->bmiColors, save.nAdjustRed, save.nAdjustGreen, save.nAdjustBlue);
    ApplyInvert(*doc.m_pOutHeader, doc.m_pOutBits, doc.m_dwFlags, doc.m_hOutDC.get());
}

bool MakeSurface(CFrameDoc& doc) {
    // m_pOutBits points into the memory of the surface that m_hOutDC owns, so the two are set
    // together here and cleared together in ReleaseOutputSurface.
    doc.m_hOutDC = DibSurface::Create(doc.m_pOutHeader->bmiHeader, doc.m_pOutHeader->bmiColors);
    doc.m_pOutBits = doc.m_hOutDC ? doc.m_hOutDC->Bits() : nullptr;
    return doc.m_hOutDC != nullptr;
}

// The picture in full colour, scaled when its size is not the output's, mapped by the ditherer onto
// the unadjusted palette.
bool RenderDithered(CFrameDoc& doc, const DibSource& source, int width, int height, Ditherer& ditherer,
                    int32_t mode) {
    // The surface is stored bottom row first, so output starts at the last row in memory and steps
    // back. With 3 rows of 8 bytes the top row is at offset 16, then come 8 and 0.
    const ptrdiff_t outRow = ptrdiff_t(doc.m_hOutDC->RowBytes());
    uint8_t* outTop = doc.m_pOutBits + (height - 1) * outRow;
    const int bits = source.header->biBitCount;
    if ((bits == 24 || bits == 32) && source.Width() == width && source.Height() == height && height > 0) {
        // The distance between two rows carries the picture's own row order in its sign. A picture
        // of one row has no second row to measure against, and its step is never needed.
        const ptrdiff_t sourceRow = height > 1 ? source.Row(1) - source.Row(0) : 0;
        return ditherer.Map(mode, source.Row(0), sourceRow, width, height, doc.m_outputPalette,
                            kPaletteEntries, outTop, -outRow, bits / 8);
    }
    // Any other depth or size goes through a temporary 24-bit surface of the output's size, so
    // that the ditherer sees colours and not indices.
    BitmapInfoHeader header = doc.m_pOutHeader->bmiHeader;
    header.biBitCount = 24;
    header.biClrUsed = 0;
    if (!ComputeSizeImage(header) || header.biSizeImage == 0)
        return false;
    std::unique_ptr<DibSurface> full = DibSurface::Create(header, nullptr);
    if (!full || !StretchBlt(*full, 0, 0, width, height, source, 0, 0, source.Width(), source.Height()))
        return false;
    const ptrdiff_t fullRow = ptrdiff_t(full->RowBytes());
    return ditherer.Map(mode, full->Bits() + (height - 1) * fullRow, -fullRow, width, height,
                        doc.m_outputPalette, kPaletteEntries, outTop, -outRow);
}

} // namespace

OutputPlacement OutputPlacementOf(const CFrameDoc& doc, const OutputRect& rect) {
    return OutputKindOf(doc).Placement(doc, rect);
}

bool PrepareOutputSurface(CFrameDoc& doc, const OutputRect& rect) {
    // The fetch comes before the lock, so that the header below is built from the picture just
    // fetched.
    if (!OutputKindOf(doc).FetchPicture(doc, rect, OutputStage::Prepare))
        return false;
    LockedFrame frame(doc.m_image);
    if (!frame || !doc.m_pOutHeader)
        return false;
    // Sized to the whole rectangle. If the kind places the picture at another size,
    // RenderOutputFrame releases this surface and makes one that fits.
    if (!BuildOutputHeader(*doc.m_pOutHeader, frame.Info()->bmiHeader, doc.m_outputPalette, rect.Width(),
                           rect.Height()))
        return false;
    // A surface left from before of another size would not match the header.
    if (doc.m_hOutDC && !SurfaceHasSize(*doc.m_hOutDC, rect.Width(), rect.Height()))
        ReleaseOutputSurface(doc);
    if (!doc.m_hOutDC && !MakeSurface(doc))
        return false;
    // Comes after MakeSurface, which has to see the unadjusted colours.
    FinishPalette(doc);
    return true;
}

bool RenderOutputFrame(CFrameDoc& doc, const OutputRect& rect, Ditherer* ditherer) {
    const OutputKind& kind = OutputKindOf(doc);
    const bool dithered = ditherer && doc.m_save.nDither != DITHER_NONE;
    // A frame that cannot be read leaves the picture before it, unless memory ran out.
    if (!kind.FetchPicture(doc, rect, dithered ? OutputStage::FullColor : OutputStage::Render))
        return doc.m_hOutDC != nullptr && !kind.FetchRanOutOfMemory(doc);
    const OutputPlacement placement = kind.Placement(doc, rect);
    LockedFrame frame(doc.m_image);
    if (!frame || !doc.m_pOutHeader)
        return false;
    const int width = placement.width;
    const int height = placement.height;
    // Both the header and the surface are compared. After preparing 100 by 80, a frame placed at
    // 40 by 30 releases the surface here, and MakeSurface below makes it anew.
    if (doc.m_hOutDC &&
        (doc.m_pOutHeader->bmiHeader.biWidth != width || doc.m_pOutHeader->bmiHeader.biHeight != height ||
         !SurfaceHasSize(*doc.m_hOutDC, width, height)))
        ReleaseOutputSurface(doc);

    // The indices are chosen against the unadjusted palette.
    if (!BuildOutputHeader(*doc.m_pOutHeader, frame.Info()->bmiHeader, doc.m_outputPalette, width, height))
        return false;
    // A kept surface gets the unadjusted colours back, because StretchBlt picks its indices by the
    // colour table of the surface it draws to.
    if (doc.m_hOutDC)
        (void)SetDIBColorTable(*doc.m_hOutDC, 0, kPaletteEntries, doc.m_outputPalette);
    else if (!MakeSurface(doc))
        return false;

    const BitmapInfoHeader& picture = frame.Info()->bmiHeader;
    // A full-colour picture of the output's size maps to the same indices either way; the
    // ditherer shares the work out over the save's threads.
    const bool mappedWhole = ditherer && doc.m_save.nQualityColors > 0 && picture.biBitCount > 8 &&
                             frame.Source().Width() == width && frame.Source().Height() == height;
    if (dithered || mappedWhole) {
        if (!RenderDithered(doc, frame.Source(), width, height, *ditherer,
                            dithered ? doc.m_save.nDither : DITHER_NONE))
            return false;
    } else if (!StretchBlt(*doc.m_hOutDC, 0, 0, width, height, frame.Source(), 0, 0, picture.biWidth,
                           picture.biHeight)) {
        return false;
    }
    // Only now may the header's colours change, since the indices have been chosen. Doing this
    // earlier would not alter the picture's indices but would leave the colours overwritten by the
    // header built above.
    ApplyColorAdjustment(doc.m_pOutHeader->bmiColors, doc.m_save.nAdjustRed, doc.m_save.nAdjustGreen,
                         doc.m_save.nAdjustBlue);
    ApplyGlass(doc.m_pOutHeader->bmiHeader, doc.m_pOutBits, doc.m_dwFlags, doc.m_nGlassTile);
    ApplyInvert(*doc.m_pOutHeader, doc.m_pOutBits, doc.m_dwFlags, doc.m_hOutDC.get());
    return true;
}

// The pointer into the surface is cleared with it, and the kind is told last, when the surface is
// already gone.
void ReleaseOutputSurface(CFrameDoc& doc) {
    doc.m_hOutDC.reset();
    doc.m_pOutBits = nullptr;
    OutputKindOf(doc).OutputReleased(doc);
}

bool RefreshEffectsSurface(CFrameDoc& doc, const OutputRect& rect) {
    if (!(doc.m_dwFlags & (FDF_GLASS | FDF_INVERT)))
        return true;
    const OutputPlacement placement = OutputPlacementOf(doc, rect);
    // The corners are inclusive: left 10 and width 40 give a right edge of 49.
    return doc.RenderEffects(placement.left, placement.top, placement.left + placement.width - 1,
                             placement.top + placement.height - 1);
}

Status RenderFullColorOutput(CFrameDoc& doc, const OutputRect& rect, const std::string& path) {
    const OutputKind& kind = OutputKindOf(doc);
    Status noPicture(StatusCode::ReadFailed, "the picture cannot be had");
    if (!kind.FetchPicture(doc, rect, OutputStage::FullColor))
        return noPicture;
    const OutputPlacement placement = kind.Placement(doc, rect);
    LockedFrame frame(doc.m_image);
    if (!frame)
        return noPicture;
    const BitmapInfoHeader& picture = frame.Info()->bmiHeader;
    BitmapInfoHeader header = picture;
    header.biWidth = placement.width;
    header.biHeight = placement.height;
    header.biBitCount = 24;
    header.biClrUsed = 0;
    if (!ComputeSizeImage(header) || header.biSizeImage == 0) {
        NoteOutputError(OutputError::TooLarge);
        return Status(StatusCode::TooLarge, "the output is too large");
    }
    std::unique_ptr<DibSurface> output = DibSurface::Create(header, nullptr);
    if (!output)
        return NoMemoryStatus();

    // With an effect on, the picture as last drawn, effects included; it must have been drawn.
    DibSource source = frame.Source();
    if (doc.m_dwFlags & (FDF_GLASS | FDF_INVERT)) {
        if (!doc.m_hFxDC || !doc.m_pFxHeader)
            return Status(StatusCode::Refused, "the picture with its effects has not been drawn");
        // The effects surface may differ in size from the picture, so the scaling below takes its
        // measures from whichever source was chosen.
        source = doc.m_hFxDC->Source();
    }
    if (!StretchBlt(*output, 0, 0, header.biWidth, header.biHeight, source, 0, 0, source.Width(),
                    source.Height()))
        return Status(StatusCode::Refused, "the picture cannot be scaled to the output");
    return WriteBmpFile(path, header, nullptr, output->Bits(), 0);
}

Status WritePaletteBmpOutput(CFrameDoc& doc, const OutputRect& rect, const std::string& path,
                             OutputFileSet* set) {
    // Made anew for each call, so nothing the ditherer gathers passes from one file to the next.
    Ditherer ditherer;
    Status status = Status(StatusCode::ReadFailed, "the picture cannot be rendered for output");
    // The order matters: the header copies the palette that BuildSavePalette leaves, and rendering
    // needs the prepared header. The first step that fails skips the rest and leaves the status at
    // its failure.
    if (BuildSavePalette(doc, rect) && PrepareOutputSurface(doc, rect) &&
        RenderOutputFrame(doc, rect, &ditherer))
        status = WriteBmpFile(path, doc.m_pOutHeader->bmiHeader, doc.m_pOutHeader->bmiColors, doc.m_pOutBits,
                              kPaletteEntries, set);
    // Runs on failure too, and only after the write, which reads the surface's bits.
    ReleaseOutputSurface(doc);
    return status;
}
