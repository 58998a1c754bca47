#pragma once

#include "documents/FrameDoc.h"
#include "documents/PinoScript.h"
#include "documents/ScriptExportState.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SoundPlayer;

// A Pino script: a numbered list of commands that show BMP pictures, play sounds and jump. Its
// frames are the steps of the script's main run from the first command; the pictures come from the
// frame files, all read with the layout of the first one.
class CPinoDoc : public CFrameDoc, public PinoScriptTable, public ScriptExportState {
public:
    explicit CPinoDoc(DocumentEnvironment& environment);
    ~CPinoDoc() override;

    Status OnOpenDocument(const std::string& path) override;
    void OnCloseDocument() override;
    DocumentKind Kind() const override { return DocumentKind::Script; }
    void ResetState() override;

    // Reads the script at m_strScriptPath into the command table and makes its folder the current
    // directory.
    Status LoadScript();
    // The same for a script already in memory, whose file names are taken relative to folder.
    Status LoadScriptText(std::string_view text, const std::string& folder);
    // Header and colour table of the frame file of command m_nCurCommand (or of the path given).
    Status ReadStructure(const std::string& path = {}) override;
    // Pixels of the frame file of command m_nCurCommand (or of the path given), read at the first
    // frame file's pixel offset, as far as the file and the picture both reach.
    Status LoadFrame(const std::string& path = {}) override;

    // Execution (one step, lookups, the walks along the main run).
    int32_t FindLine(int32_t line, int32_t fallback) const;
    int32_t FindSub(const std::string& label, int32_t fallback) const;
    void ExecuteStep();
    void PlaySoundCommand();
    void ScanScript();
    int32_t CountStepsToLine(int32_t line, int32_t fallback) const;
    void SeekFrame(int32_t n);
    // m_nCurFrame = n, then seek and execute: how the view and the save jobs bring a frame in. A
    // step that loads no picture shows the picture of the last step before it that does.
    void PositionFrame(int32_t n);
    // Whether command c is one that loads a picture ("START", "SHOW").
    bool LoadsPicture(int32_t c) const;
    // The picture-loading commands of the main run's steps 0 to n - 1, in the order of the steps.
    std::vector<int32_t> PictureCommandsBefore(int32_t n) const;
    // The longest walk along the main run: one step for every (command, return point) pair, after
    // which the run must have come back to a state it was in before.
    int64_t WalkLimit() const;

    // The player of the "PLAY" commands in place of the environment's (which, when there is none,
    // is one that plays nothing).
    void SetSoundPlayer(SoundPlayer& player) { m_pSoundPlayer = &player; }

    std::string m_strScriptPath;
    // The script's file name without folder and extension.
    std::string m_strTitle;
    uint32_t m_dwPixelOffset = 0;

    int32_t m_nCurCommand = 0;
    int32_t m_nNextCommand = 1;
    int32_t m_nReturnCommand = 0;
    int32_t m_nLoopFrame = 0;

private:
    // The frame file of command m_nCurCommand: only "START" and "SHOW" name one.
    Status CurrentFrameFile(const std::string& path, std::string& file) const;

    SoundPlayer* m_pSoundPlayer;
};
