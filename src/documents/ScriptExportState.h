#pragma once

#include "platform/raster/MovableMemory.h"

#include <cstdint>

// Where the script export of a GIF or script document stands: the text of the script that frames
// are added to, the position in it where the kept rest begins, and the number of the last line
// written.
struct ScriptExportState {
    UniqueBlock m_hScriptText;
    uint32_t m_nScriptPos = 0;
    int32_t m_nScriptLine = 0;

    void ResetScriptExport() {
        m_hScriptText.reset();
        m_nScriptPos = 0;
        m_nScriptLine = 0;
    }
};
