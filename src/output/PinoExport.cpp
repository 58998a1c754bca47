#include "output/PinoExport.h"

#include "documents/GifDoc.h"
#include "documents/PinoDoc.h"
#include "documents/PinoScript.h"
#include "output/OutputKinds.h"
#include "output/OutputRender.h"
#include "output/SaveJob.h"
#include "platform/io/InputFile.h"
#include "platform/io/OutputFileSet.h"
#include "platform/text/PathNames.h"
#include "platform/text/TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The title as it goes into the script text.
template <class Doc>
std::string ScriptTitle(const Doc& doc) {
    std::string cp932;
    // StartExport refuses a title that fails this conversion, so an export started there does not
    // begin with the UTF-8 fallback.
    return Utf8ToCp932(doc.m_strTitle, cp932) ? cp932 : doc.m_strTitle;
}

std::string Number(long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

std::string FrameNumber(int32_t frame) {
    char text[32];
    // Three digits are a minimum, not a limit: frame 0 gives "001" and frame 999 gives "1000".
    std::snprintf(text, sizeof text, "%03ld", long(frame) + 1);
    return text;
}

bool WriteText(AtomicOutputFile& file, const std::string& text) {
    return file.Write(text.data(), text.size());
}

// A line of the old script written again; one without a line end (the last line of a file) gets
// one, so that the lines written after it stay lines of their own.
bool WriteLine(AtomicOutputFile& file, std::string line) {
    if (line.empty() || line.back() != '\n')
        line += "\r\n";
    return WriteText(file, line);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The leading number of a text after white space, as "%ld" reads it.
bool ReadNumber(const std::string& text, size_t& i, int32_t& value) {
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    size_t digits = i;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
        ++digits;
    // A sign with no digit behind it is no number. The value is then untouched, but i has already
    // moved past the white space.
    if (digits >= text.size() || text[digits] < '0' || text[digits] > '9')
        return false;
    size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    value = LeadingNumber(std::string_view(text).substr(i, end - i));
    i = end;
    return true;
}

// "%ld %s" on a line: the number (when the line begins with one) and the word behind it.
bool ReadNumberAndWord(const std::string& line, int32_t& number, std::string& word) {
    // Cleared before the number is read, so a line without a number leaves no word from the line
    // before it, and BeginScriptAppend cannot take it for a "GOTO" or "END".
    word.clear();
    size_t i = 0;
    if (!ReadNumber(line, i, number))
        return false;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    while (i < line.size() && !IsBlank(line[i]))
        word.push_back(line[i++]);
    return true;
}

std::string FrameLine(int32_t line, const char* keyword, const std::string& title, int32_t frame,
                      int32_t time) {
    return Number(line) + " " + keyword + " " + title + FrameNumber(frame) + ".BMP " + Number(time) + "\r\n";
}

// The script complete on disk, then its BMP files renamed over theirs, then the script over its own.
Status CommitScript(AtomicOutputFile& file, OutputFileSet* pictures) {
    if (Status status = file.Finish(); !status) {
        file.Abort();
        if (pictures)
            pictures->Abort();
        return status;
    }
    return pictures ? pictures->Commit(file) : file.Commit();
}

// Locks the script and completes the renames of an export of it that was killed part way, so that
// the script and its BMP files are a whole set before they are read or replaced.
Status LockScript(const std::string& path, AtomicOutputFile& file) {
    if (!file.Lock(path))
        return file.FailureStatus();
    if (Status status = OutputFileSet::RollForward(file); !status) {
        file.Abort();
        return Status(status.Code(), "the files of an earlier save cannot be completed: " + status.Message());
    }
    return Status::Ok();
}

} // namespace

void ReadScriptLine(const char* text, size_t size, uint32_t& pos, std::string& line, int32_t* lineNumber) {
    line.clear();
    if (lineNumber) {
        *lineNumber = 0;
        // Blanks before the number are passed over, so that an indented command keeps its number.
        while (pos < size && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        // The first token is taken off together with the blank that ends it. "30 GOTO 20" gives
        // the number 30 and the line "GOTO 20"; a line that begins with a word loses that word and
        // reports 0.
        std::string work;
        while (pos < size) {
            const char c = text[pos++];
            work.push_back(c);
            if (c == ' ' || c == '\t' || c == '\n')
                break;
        }
        size_t i = 0;
        int32_t value = 0;
        if (ReadNumber(work, i, value))
            *lineNumber = value;
        // The line ended inside its first token, as in a bare "30". Reading on would swallow the
        // following line into this one.
        if (!work.empty() && work.back() == '\n')
            return;
    }
    while (pos < size) {
        const char c = text[pos++];
        line.push_back(c);
        if (c == '\n')
            break;
    }
}

std::string ScriptFrameFileName(const std::string& saveDir, const std::string& title, int32_t frame) {
    return saveDir + title + FrameNumber(frame) + ".BMP";
}

template <class Doc>
Status BeginScript(Doc& doc, const std::string& path, AtomicOutputFile& file) {
    if (Status status = LockScript(path, file); !status)
        return status;
    if (Status status = file.Begin(path); !status)
        return status;
    const std::string title = ScriptTitle(doc);
    doc.m_nScriptLine = 10;
    (void)WriteText(file, FrameLine(doc.m_nScriptLine, "START", title, doc.m_nCurFrame, 1000));
    doc.m_nScriptLine = 20;
    (void)WriteText(file, Number(doc.m_nScriptLine) + " REM LOOP_POINT\r\n");
    return file.WriteStatus();
}

template <class Doc>
Status BeginScriptAppend(Doc& doc, const std::string& path, AtomicOutputFile& file) {
    doc.m_hScriptText.reset();
    // Locked before the old script is read, so that no other save changes it in between.
    if (Status status = LockScript(path, file); !status)
        return status;
    uint64_t size = 0;
    {
        InputFile existing;
        if (Status status = existing.Open(path); !status)
            return Status(status.Code(), "the script to add to: " + status.Message());
        if (existing.Size() > UINT32_MAX)
            return Status(StatusCode::TooLarge, "the script to add to is too large");
        size = existing.Size();
        doc.m_hScriptText.reset(BlockAlloc(size_t(size)));
        BlockLocker<char> text(doc.m_hScriptText.get());
        if (!text || !existing.ReadExact(text.get(), size_t(size))) {
            doc.m_hScriptText.reset();
            return text ? Status(StatusCode::ReadFailed, "the script to add to cannot be read")
                        : NoMemoryStatus();
        }
    }
    if (Status status = file.Begin(path); !status) {
        doc.m_hScriptText.reset();
        return status;
    }
    BlockLocker<char> text(doc.m_hScriptText.get());
    uint32_t pos = 0;
    int32_t number = 0;
    std::string line;
    std::string word;
    while (pos < size) {
        const uint32_t lineStart = pos;
        ReadScriptLine(text.get(), size_t(size), pos, line, nullptr);
        int32_t read = 0;
        if (ReadNumberAndWord(line, read, word))
            number = read;
        if (word == "GOTO" || word == "END") {
            pos = lineStart;
            break;
        }
        (void)WriteLine(file, line);
    }
    doc.m_nScriptPos = pos;
    uint32_t next = uint32_t(number);
    if (next % 10 != 0)
        next += 10 - next % 10;
    doc.m_nScriptLine = int32_t(next);
    return file.WriteStatus();
}

template <class Doc>
bool WriteShowLine(Doc& doc, AtomicOutputFile& file) {
    doc.m_nScriptLine += 10;
    return WriteText(
        file, FrameLine(doc.m_nScriptLine, "SHOW", ScriptTitle(doc), doc.m_nCurFrame, doc.m_save.nInterval));
}

template <class Doc>
Status EndScript(Doc& doc, AtomicOutputFile& file, OutputFileSet* pictures) {
    doc.m_nScriptLine += 10;
    (void)WriteText(file, Number(doc.m_nScriptLine) + " GOTO 20\r\n");
    doc.m_nScriptLine += 10;
    (void)WriteText(file, Number(doc.m_nScriptLine) + " END\r\n");
    // A failed write is kept by the file and reported by the commit.
    return CommitScript(file, pictures);
}

template <class Doc>
Status EndScriptAppend(Doc& doc, AtomicOutputFile& file, OutputFileSet* pictures) {
    {
        BlockLocker<char> text(doc.m_hScriptText.get());
        if (!text) {
            doc.m_nScriptLine += 10;
            (void)WriteText(file, Number(doc.m_nScriptLine) + " END\r\n");
        } else {
            const size_t size = BlockSize(doc.m_hScriptText.get());
            uint32_t pos = doc.m_nScriptPos;
            std::string rest;
            while (pos < size) {
                int32_t number = 0;
                ReadScriptLine(text.get(), size, pos, rest, &number);
                if (number == 0)
                    continue;
                doc.m_nScriptLine += 10;
                (void)WriteLine(file, Number(doc.m_nScriptLine) + " " + rest);
            }
            doc.m_nScriptPos = pos;
        }
    }
    doc.m_hScriptText.reset();
    // A failed write is kept by the file and reported by the commit.
    return CommitScript(file, pictures);
}

template Status BeginScript(CGifDoc&, const std::string&, AtomicOutputFile&);
template Status BeginScript(CPinoDoc&, const std::string&, AtomicOutputFile&);
template Status BeginScriptAppend(CGifDoc&, const std::string&, AtomicOutputFile&);
template Status BeginScriptAppend(CPinoDoc&, const std::string&, AtomicOutputFile&);
template bool WriteShowLine(CGifDoc&, AtomicOutputFile&);
template bool WriteShowLine(CPinoDoc&, AtomicOutputFile&);
template Status EndScript(CGifDoc&, AtomicOutputFile&, OutputFileSet*);
template Status EndScript(CPinoDoc&, AtomicOutputFile&, OutputFileSet*);
template Status EndScriptAppend(CGifDoc&, AtomicOutputFile&, OutputFileSet*);
template Status EndScriptAppend(CPinoDoc&, AtomicOutputFile&, OutputFileSet*);

namespace {

// The names a BMP file of the document's set may have (an earlier export may have had more frames).
template <class Doc>
std::vector<std::string> FrameFileNames(const Doc& doc) {
    constexpr int32_t kAtLeast = 1000;
    std::vector<std::string> names;
    const int32_t count = std::max(doc.m_nFrameCount, kAtLeast);
    names.reserve(size_t(count));
    for (int32_t frame = 0; frame < count; ++frame)
        names.push_back(ScriptFrameFileName(std::string(), doc.m_strTitle, frame));
    return names;
}

// Each written frame: its "SHOW" line, then its BMP file. Finishing writes the closing lines (or
// the kept rest of the old script) and completes the script. Every BMP file is written under a
// temporary name first; they replace their targets together when the script is complete, and the
// script last. Once one of them cannot be written, no further one is and every temporary file
// goes, so that the old script and its BMP files stay as they were.
template <class Doc>
class ScriptExportSink : public SaveSink {
public:
    ScriptExportSink(std::string saveDir, bool append) : m_saveDir(std::move(saveDir)), m_append(append) {}

    Status Begin(Doc& doc, const std::string& path) {
        Status status = m_append ? BeginScriptAppend(doc, path, m_file) : BeginScript(doc, path, m_file);
        if (status)
            m_pictures.Anchor(m_file, m_saveDir, FrameFileNames(doc));
        return status;
    }
    Status WriteFrame(CFrameDoc& frameDoc, const OutputRect& rect) override {
        Doc& doc = static_cast<Doc&>(frameDoc);
        if (!m_failure)
            return m_failure;
        if (!WriteShowLine(doc, m_file)) {
            m_failure = m_file.WriteStatus();
            return m_failure;
        }
        const std::string bmp = ScriptFrameFileName(m_saveDir, doc.m_strTitle, doc.m_nCurFrame);
        if (Status status = WritePaletteBmpOutput(doc, rect, bmp, &m_pictures); !status)
            m_failure = Status(status.Code(), bmp + ": " + status.Message());
        return m_failure;
    }
    Status Finish(CFrameDoc& frameDoc) override {
        Doc& doc = static_cast<Doc&>(frameDoc);
        if (!m_failure) {
            doc.m_hScriptText.reset();
            m_pictures.Abort();
            m_file.Abort();
            return m_failure;
        }
        return m_append ? EndScriptAppend(doc, m_file, &m_pictures) : EndScript(doc, m_file, &m_pictures);
    }

private:
    std::string m_saveDir;
    bool m_append;
    Status m_failure; // the first failed frame's
    OutputFileSet m_pictures;
    AtomicOutputFile m_file;
};

// The script reader takes a file name as one word: a blank in the title would split it (a line end
// would even start a line of its own), and a name over the reader's word limit is cut.
Status CheckScriptTitle(const std::string& cp932, int32_t lastFrame) {
    static const struct {
        char c;
        const char* name;
    } kBlanks[] = {{' ', "空白 (U+0020)"},  {'\t', "タブ (U+0009)"},     {'\n', "改行 (U+000A)"},
                   {'\r', "復帰 (U+000D)"}, {'\v', "垂直タブ (U+000B)"}, {'\f', "改ページ (U+000C)"}};
    // CP932's second bytes are never blanks: a byte that is one is the character.
    for (const char c : cp932) {
        for (const auto& blank : kBlanks) {
            if (c == blank.c)
                return Status::ForUser(StatusCode::Refused, std::string(kTitleBlankMessage) + blank.name +
                                                                "」があるため、スクリプトを書き出せません。");
        }
    }
    if (cp932.size() + FrameNumber(lastFrame).size() + 4 > kMaxScriptToken)
        return Status::ForUser(StatusCode::Refused, kTitleTooLongMessage);
    return Status::Ok();
}

template <class Doc>
Status StartExport(SaveJob& job, Doc& doc, const std::string& path, bool append) {
    std::string cp932;
    if (!Utf8ToCp932(doc.m_strTitle, cp932))
        return Status::ForUser(StatusCode::Refused, kTitleNotCp932Message);
    const SaveRange range = SaveRangeOf(doc.m_save, doc.m_nFrameCount, doc.m_nCurFrame);
    if (Status status = CheckScriptTitle(cp932, range.last); !status)
        return status;
    (void)OutputKindOf(doc).BringFrameIn(doc, range.first, true);
    const PathParts parts = SplitPath(path);
    auto sink = std::make_unique<ScriptExportSink<Doc>>(parts.drive + parts.dir, append);
    if (Status status = sink->Begin(doc, path); !status)
        return status;
    job.Start(doc, std::move(sink));
    return Status::Ok();
}

} // namespace

Status StartScriptExport(SaveJob& job, CFrameDoc& doc, const std::string& path, bool append) {
    // A running save may be using the document's frame position and script fields, so the refusal
    // comes before either is touched.
    if (job.IsSaving())
        return Status(StatusCode::Refused, "a save is running");
    switch (doc.Kind()) {
    case DocumentKind::Gif:
        return StartExport(job, static_cast<CGifDoc&>(doc), path, append);
    case DocumentKind::Script:
        return StartExport(job, static_cast<CPinoDoc&>(doc), path, append);
    case DocumentKind::Bmp:
    case DocumentKind::Movie:
        break;
    }
    return Status(StatusCode::Refused, "scripts come from GIF and script documents only");
}
