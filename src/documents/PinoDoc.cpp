#include "documents/PinoDoc.h"

#include "documents/BmpFile.h"
#include "platform/host/SoundPlayer.h"
#include "platform/io/InputFile.h"
#include "platform/text/PathNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

CPinoDoc::CPinoDoc(DocumentEnvironment& environment)
    : CFrameDoc(environment), m_pSoundPlayer(&NullSoundPlayer::Instance()) {
    ResetTable();
}

CPinoDoc::~CPinoDoc() {
    FreeScriptText();
}

void CPinoDoc::FreeScriptText() {
    BlockFree(m_hScriptText);
    m_hScriptText = nullptr;
}

void CPinoDoc::ResetState() {
    CFrameDoc::ResetState();
    ResetTable();
    m_nCurCommand = 0;
    m_nNextCommand = 1;
    m_nReturnCommand = 0;
    m_nLoopFrame = 0;
    FreeScriptText();
    m_nScriptPos = 0;
    m_nScriptLine = 0;
    m_strTitle.clear();
    m_dwPixelOffset = 0;
}

bool CPinoDoc::OnOpenDocument(const std::string& path) {
    if (!CDocument::OnOpenDocument(path))
        return false;
    ResetState();
    // The full path, so that the file names stay right after the folder becomes the current one.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    m_strScriptPath = ec ? path : absolute.string();
    m_strTitle = SplitPath(path).fname;
    if (!LoadScript())
        return false;
    ScanScript();
    if (!m_hDrawDib)
        m_hDrawDib = DrawDibOpen();
    if (!ReadStructure()) {
        DrawDibClose(m_hDrawDib);
        m_hDrawDib = nullptr;
        return false;
    }
    if (!LoadFrame()) {
        FreeImages();
        DrawDibClose(m_hDrawDib);
        m_hDrawDib = nullptr;
        return false;
    }
    FinishOpen(false);
    return true;
}

void CPinoDoc::OnCloseDocument() {
    CloseCommon(false);
}

bool CPinoDoc::LoadScript() {
    InputFile file;
    if (!file.Open(m_strScriptPath))
        return false;
    const PathParts parts = SplitPath(m_strScriptPath);
    const std::string folder = parts.drive + parts.dir;
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::current_path(folder, ec);
    }
    ScriptSource source(file);
    return ReadScriptCommands(source, folder, *this, UserPrompt());
}

bool CPinoDoc::LoadScriptText(std::string_view text, const std::string& folder) {
    ResetTable();
    ScriptSource source(text);
    return ReadScriptCommands(source, folder, *this, UserPrompt());
}

bool CPinoDoc::CurrentFrameFile(const std::string& path, std::string& file) const {
    if (!path.empty()) {
        file = path;
        return true;
    }
    const int32_t c = m_nCurCommand;
    if (c < 0 || c >= m_nCommandCount)
        return false;
    if (m_strCommand[c] != "START" && m_strCommand[c] != "SHOW")
        return false;
    return FindFileIgnoringCase(m_strArgument[c], file);
}

bool CPinoDoc::ReadStructure(const std::string& path) {
    std::string file;
    if (!CurrentFrameFile(path, file))
        return false;
    return ReadBmpStructure(file, m_dwPixelOffset);
}

bool CPinoDoc::LoadFrame(const std::string& path) {
    std::string name;
    if (!CurrentFrameFile(path, name))
        return false;
    LockedFrame frame(m_image);
    if (!frame)
        return false;
    InputFile file;
    if (!file.Open(name))
        return false;
    // Every frame file is read with the first one's layout; a file of another size fills only
    // what both it and the picture hold.
    const uint64_t size = frame.Info()->bmiHeader.biSizeImage;
    if (m_dwPixelOffset >= file.Size() || !file.Seek(m_dwPixelOffset))
        return true;
    const uint64_t available = std::min<uint64_t>(size, file.Size() - m_dwPixelOffset);
    file.Read(frame.Bits(), size_t(available));
    return true;
}
