#pragma once

#include "output/OutputKind.h"
#include "output/SaveCommand.h"
#include "platform/io/Status.h"

#include <string>

class CFrameDoc;
class SaveJob;

// One save, as the save command asks for it. The frame range, the palette, the effects and the GIF
// settings are the document's (m_save, m_outputPalette, m_dwFlags), as the save-settings dialog or
// the command line's options left them.
struct SaveRequest {
    CFrameDoc& document;
    std::string target;
    SaveType type = SaveType::Gif;
    bool append = false; // add to an existing GIF or script instead of replacing it
    OutputRect rect;     // the output size (the view's client rectangle)
};

enum class SaveStarted {
    Written, // a BMP type: the file is complete
    Running, // a GIF or script: the job writes one frame per step
};

// The one entry of the save command for the desktop program and the command line: writes a BMP
// type at once, or starts the job of a GIF or a script export. A failure made for the user carries
// the message the program shows for it.
Status StartSave(const SaveRequest& request, SaveJob& job, SaveStarted& started);
