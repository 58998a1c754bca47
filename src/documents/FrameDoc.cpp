/*
 * Carries a document from opening to closing. Opening checks the path, resets the state, reads the
 * structure, loads frame 0 and only then counts the document; closing releases the blocks,
 * surfaces and drawing handle and takes the count back. The kinds supply their own steps through
 * the virtual functions, and the counters are shared through the environment.
 */
#include "documents/FrameDoc.h"

#include <cstring>

CFrameDoc::~CFrameDoc() {
    FreeImages();
    ReleaseSurfaces();
    if (m_hDrawDib)
        DrawDibClose(m_hDrawDib);
}

void CFrameDoc::ResetState() {
    FreeImages();
    ReleaseSurfaces();
    HDRAWDIB drawDib = m_hDrawDib;
    // Overwrites the handles with defaults, so the blocks must be freed before this; the drawing
    // handle is carried across, or it would be lost while still open.
    static_cast<FrameDocState&>(*this) = FrameDocState{};
    m_hDrawDib = drawDib;
}

Status CFrameDoc::OnOpenDocument(const std::string& path) {
    if (Status status = CDocument::OnOpenDocument(path); !status)
        return status;
    ResetState();
    // A failure from here on leaves the new path name and whatever was allocated; the next reset,
    // close or destruction frees it.
    if (Status status = OpenContent(path); !status)
        return status;
    FinishOpen(true);
    return Status::Ok();
}

Status CFrameDoc::OpenContent(const std::string& path) {
    if (Status status = ReadStructure(path); !status)
        return status;
    m_nCurFrame = 0;
    if (!m_hDrawDib)
        m_hDrawDib = DrawDibOpen();
    return LoadFrame(path);
}

void CFrameDoc::FinishOpen(bool movesAutoPlay) {
    if (movesAutoPlay && Counters().m_nAutoPlayState == AUTOPLAY_OPEN_NEXT)
        Counters().m_nAutoPlayState = AUTOPLAY_OPENED;
    ++Counters().m_nOpenDocs;
    m_bOpened = true;
}

void CFrameDoc::OnCloseDocument() {
    CloseCommon(true);
}

void CFrameDoc::CloseCommon(bool movesAutoPlay) {
    FreeImages();
    ReleaseSurfaces();
    DrawDibClose(m_hDrawDib);
    m_hDrawDib = nullptr;
    if (movesAutoPlay && Counters().m_nAutoPlayState != AUTOPLAY_OFF) {
        Counters().m_nAutoPlayState = AUTOPLAY_DONE;
        Counters().m_pAutoPlayDoc = nullptr;
    }
    // Only a document that was counted is uncounted, so closing after a failed open or closing
    // twice does not lower the count.
    if (m_bOpened) {
        --Counters().m_nOpenDocs;
        m_bOpened = false;
    }
    CDocument::OnCloseDocument();
}

void CFrameDoc::FreeImages() {
    m_image.Free();
    // The work headers stay locked from allocation on, so each is unlocked before it is freed.
    if (m_hFxHeader) {
        BlockUnlock(m_hFxHeader);
        BlockFree(m_hFxHeader);
    }
    if (m_hOutHeader) {
        BlockUnlock(m_hOutHeader);
        BlockFree(m_hOutHeader);
    }
    m_hFxHeader = m_hOutHeader = nullptr;
    m_pFxHeader = m_pOutHeader = nullptr;
}

Status NoMemoryStatus() {
    return Status(StatusCode::NoMemory, "out of memory");
}

// Overwrites both handles, so FreeImages must have run first. If the second allocation fails, the
// first block stays in its member for FreeImages to release.
Status CFrameDoc::AllocateWorkHeaders() {
    m_hFxHeader = BlockAlloc(kHeaderBlockSize);
    if (!m_hFxHeader)
        return NoMemoryStatus();
    m_pFxHeader = static_cast<BitmapInfo256*>(BlockLock(m_hFxHeader));
    std::memset(static_cast<void*>(m_pFxHeader), 0, kHeaderBlockSize);
    m_hOutHeader = BlockAlloc(kHeaderBlockSize);
    if (!m_hOutHeader)
        return NoMemoryStatus();
    m_pOutHeader = static_cast<BitmapInfo256*>(BlockLock(m_hOutHeader));
    return Status::Ok();
}

void CFrameDoc::ReleaseSurfaces() {
    m_hOutDC.reset();
    m_pOutBits = nullptr;
    m_hFxDC.reset();
    m_pFxBits = nullptr;
}
