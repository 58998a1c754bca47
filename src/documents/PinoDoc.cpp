/*
 * Opens a script of picture commands and brings the picture of one command into memory. Opening
 * has a fixed order: the state is reset, the script is parsed into the command table, ScanScript
 * derives the frame count from that table, and the first command's picture supplies the header and
 * pixels. Both picture readers find their file through m_nCurCommand unless a path is given. They
 * also share m_dwPixelOffset, so ReadStructure has to run before LoadFrame.
 */
#include "documents/PinoDoc.h"

#include "documents/BmpFile.h"
#include "platform/host/SoundPlayer.h"
#include "platform/io/InputFile.h"
#include "platform/io/OutputFileSet.h"
#include "platform/text/PathNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

CPinoDoc::CPinoDoc(DocumentEnvironment& environment)
    : CFrameDoc(environment),
      m_pSoundPlayer(environment.soundPlayer ? environment.soundPlayer : &NullSoundPlayer::Instance()) {
    ResetTable();
}

CPinoDoc::~CPinoDoc() = default;

void CPinoDoc::ResetState() {
    CFrameDoc::ResetState();
    ResetTable();
    m_nCurCommand = 0;
    m_nNextCommand = 1;
    m_nReturnCommand = 0;
    m_nLoopFrame = 0;
    ResetScriptExport();
    m_strTitle.clear();
    m_dwPixelOffset = 0;
}

Status CPinoDoc::OnOpenDocument(const std::string& path) {
    // A script opens in steps of its own, not those of the frame documents' open.
    if (Status status = CDocument::OnOpenDocument(path); !status) // NOLINT(bugprone-parent-virtual-call)
        return status;
    // Clears the title and puts m_nCurCommand back to 0, so it has to come before the title is set
    // and the first picture is read.
    ResetState();
    // The full path, so that the file names stay right after the folder becomes the current one.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    m_strScriptPath = ec ? path : absolute.string();
    m_strTitle = SplitPath(path).fname;
    // An export of this script killed while it renamed its files is completed first.
    RollForwardFileSet(m_strScriptPath);
    if (Status status = LoadScript(); !status)
        return status;
    ScanScript();
    if (!m_hDrawDib)
        m_hDrawDib = DrawDibOpen();
    // The cursor is still on command 0, so a script opens only when its first command is START or
    // SHOW; one that begins with PLAY fails here.
    if (Status status = ReadStructure(); !status) {
        DrawDibClose(m_hDrawDib);
        m_hDrawDib = nullptr;
        return Status(status.Code(), "the first picture: " + status.Message());
    }
    if (Status status = LoadFrame(); !status) {
        FreeImages();
        DrawDibClose(m_hDrawDib);
        m_hDrawDib = nullptr;
        return Status(status.Code(), "the first picture: " + status.Message());
    }
    FinishOpen(false);
    return Status::Ok();
}

void CPinoDoc::OnCloseDocument() {
    CloseCommon(false);
}

Status CPinoDoc::LoadScript() {
    InputFile file;
    if (Status status = file.Open(m_strScriptPath); !status)
        return status;
    const PathParts parts = SplitPath(m_strScriptPath);
    const std::string folder = parts.drive + parts.dir;
    if (!folder.empty()) {
        std::error_code ec;
        // A failure is ignored: the file names in the table already carry the folder in front.
        std::filesystem::current_path(folder, ec);
    }
    ScriptSource source(file);
    return ReadScriptCommands(source, folder, *this, UserPrompt());
}

// Clears the table itself, since no ResetState precedes it here, and leaves the current directory,
// frame count and loop frame as they are.
Status CPinoDoc::LoadScriptText(std::string_view text, const std::string& folder) {
    ResetTable();
    ScriptSource source(text);
    return ReadScriptCommands(source, folder, *this, UserPrompt());
}

Status CPinoDoc::CurrentFrameFile(const std::string& path, std::string& file) const {
    if (!path.empty()) {
        file = path;
        return Status::Ok();
    }
    const int32_t c = m_nCurCommand;
    if (c < 0 || c >= m_nCommandCount)
        return Status(StatusCode::Damaged, "the script has no command to show");
    if (m_strCommand[c] != "START" && m_strCommand[c] != "SHOW")
        return Status(StatusCode::Damaged, "the script's command " + m_strCommand[c] + " shows no picture");
    if (!FindFileIgnoringCase(m_strArgument[c], file))
        return Status(StatusCode::NotFound, m_strArgument[c] + ": no such file");
    return Status::Ok();
}

Status CPinoDoc::ReadStructure(const std::string& path) {
    std::string file;
    if (Status status = CurrentFrameFile(path, file); !status)
        return status;
    return ReadBmpStructure(file, m_dwPixelOffset);
}

Status CPinoDoc::LoadFrame(const std::string& path) {
    std::string name;
    if (Status status = CurrentFrameFile(path, name); !status)
        return status;
    LockedFrame frame(m_image);
    if (!frame)
        return Status(StatusCode::Refused, "no picture");
    InputFile file;
    if (Status status = file.Open(name); !status)
        return Status(status.Code(), name + ": " + status.Message());
    // Every frame file is read with the first one's layout; a file of another size fills only
    // what both it and the picture hold.
    const uint64_t size = frame.Info()->bmiHeader.biSizeImage;
    // A file that ends at or before the offset still counts as loaded and leaves the old pixels,
    // so PositionFrame does not fall back to an earlier picture.
    if (m_dwPixelOffset >= file.Size() || !file.Seek(m_dwPixelOffset))
        return Status::Ok();
    // The check above keeps the subtraction from wrapping. With an offset of 54, a picture of
    // 60000 bytes and a file of 50054, 50000 bytes are read and the last 10000 keep their former
    // contents.
    const uint64_t available = std::min<uint64_t>(size, file.Size() - m_dwPixelOffset);
    file.Read(frame.Bits(), size_t(available));
    return Status::Ok();
}
