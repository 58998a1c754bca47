#pragma once

#include "documents/FrameDoc.h"
#include "output/OutputKind.h"
#include "platform/io/AtomicOutputFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

class OutputFileSet;
class SaveJob;

// The script export of GIF and script documents: a script that shows the first frame for a second
// and then loops over the frames, with one numbered 256-colour BMP file per frame beside it; or the
// frames inserted into an existing script before its closing "GOTO" and "END" lines. Doc is CGifDoc
// or CPinoDoc. Every script line is CP932 text; the BMP files carry the document's title in UTF-8.

// Starts a new script in the file and writes its opening lines for the current frame.
template <class Doc>
Status BeginScript(Doc& doc, const std::string& path, AtomicOutputFile& file);
// Keeps the text of the existing script, starts the file anew with the lines before its first
// "GOTO" or "END" line and continues the numbering from there.
template <class Doc>
Status BeginScriptAppend(Doc& doc, const std::string& path, AtomicOutputFile& file);
// The "SHOW" line of the current frame.
template <class Doc>
[[nodiscard]] bool WriteShowLine(Doc& doc, AtomicOutputFile& file);
// The closing lines; completes the file. The BMP files of a set replace theirs just before it.
template <class Doc>
Status EndScript(Doc& doc, AtomicOutputFile& file, OutputFileSet* pictures = nullptr);
// The kept rest of the old script, renumbered; frees the kept text and completes the file (after the
// BMP files of a set).
template <class Doc>
Status EndScriptAppend(Doc& doc, AtomicOutputFile& file, OutputFileSet* pictures = nullptr);

// Takes the line at pos (advanced past it, its line end included) from the text. With a place for
// a line number, the number at the start of the line (0 when there is none) and the blank behind
// it go there instead of into the line.
void ReadScriptLine(const char* text, size_t size, uint32_t& pos, std::string& line, int32_t* lineNumber);

// The numbered BMP file of a frame (0-based): saveDir, title and the number from 001.
std::string ScriptFrameFileName(const std::string& saveDir, const std::string& title, int32_t frame);

// Starts the export of a GIF or script document as a job that writes one frame per step: positions
// the document on the first frame of its range, writes the opening of the script (new, or into the
// existing one when append is set) and hands the rest to the job. False, with nothing written, for
// other document kinds, a title that CP932 or the script cannot hold (a blank, which would split
// the file name, or a name over the reader's word limit: failures for the user), or a script that
// cannot be read or created.
Status StartScriptExport(SaveJob& job, CFrameDoc& doc, const std::string& path, bool append);

constexpr char kTitleNotCp932Message[] =
    "タイトルにシフトJISで書けない文字があるため、スクリプトを書き出せません。";
constexpr char kTitleTooLongMessage[] = "タイトルが長過ぎるため、スクリプトを書き出せません。";
// Followed by the character's name and "」があるため、スクリプトを書き出せません。".
constexpr char kTitleBlankMessage[] = "タイトルにスクリプトに書けない文字「";
