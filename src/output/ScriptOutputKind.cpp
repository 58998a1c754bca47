/*
 * Tells the save job how to position a script document and which of its frames to write.
 */
#include "output/ScriptOutputKind.h"

#include "documents/PinoDoc.h"

namespace {

class PinoOutputKind : public OutputKind {
public:
    bool BringFrameIn(CFrameDoc& doc, int32_t frame, bool) const override {
        // The cast requires a script document.
        static_cast<CPinoDoc&>(doc).PositionFrame(frame);
        return true;
    }
    bool WritesFrame(const CFrameDoc& frameDoc, bool firstStep) const override {
        const auto& doc = static_cast<const CPinoDoc&>(frameDoc);
        const int32_t c = doc.m_nCurCommand;
        // The index is checked before the command is read, and the first step writes whatever the
        // command is.
        return firstStep || (c >= 0 && c < doc.m_nCommandCount && doc.m_strCommand[c] == "SHOW");
    }
};

} // namespace

const OutputKind& PinoScriptOutputKind() {
    static const PinoOutputKind kind;
    return kind;
}
