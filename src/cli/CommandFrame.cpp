/*
 * Writes one frame's picture as a BMP, either from one file to a named output or from several
 * files into a folder. Both forms end in WriteFrame, which opens the document, moves to the frame,
 * writes the picture and, for a GIF, prints the frame's position and flags. The folder form checks
 * the whole list of inputs and outputs before the first file is handled.
 */
#include "cli/CliArguments.h"
#include "cli/CliBatch.h"
#include "cli/CliHelp.h"
#include "cli/CliMessages.h"
#include "cli/CliOutput.h"
#include "cli/CliWriteFailure.h"
#include "cli/Commands.h"
#include "cli/OpenedDocument.h"
#include "documents/GifDoc.h"
#include "output/BmpOutput.h"

#include <cstdio>

namespace {

const CliOption kFrameOptions[] = {{"--out-dir", true}};

// The picture of the frame of one file written to out; the exit status.
int WriteFrame(const std::string& file, long number, const std::string& out, const OpenChoices& choices) {
    OpenedDocument opened(choices);
    if (!opened.Open(file) || !opened.PositionOn(number))
        return FailureStatus();
    CFrameDoc& doc = opened.Document();
    // The image is locked only while the writer runs; a document without a picture becomes a
    // refusal that WriteOutput gets as the write's status.
    const int status = WriteOutput(out, ".bmp", [&](const std::string& path) {
        LockedFrame frame(doc.m_image);
        return frame ? WritePictureAsBmp(path, *frame.Info(), frame.Bits())
                     : Status(StatusCode::Refused, "the document holds no picture");
    });
    // The GIF values are printed only after a successful write, so they never describe a picture
    // that was not written.
    if (status != 0)
        return status;
    // Standard output holds the picture alone.
    if (opened.Kind() == DocumentKind::Gif && !IsStandardStream(out)) {
        const auto& gif = static_cast<const CGifDoc&>(doc);
        std::printf("left: %d\n", gif.m_nFrameLeft);
        std::printf("top: %d\n", gif.m_nFrameTop);
        std::printf("flags: %d\n", gif.m_nFrameGifFlags);
    }
    return 0;
}

} // namespace

int RunFrame(const std::vector<std::string>& words) {
    CliArguments args;
    if (int status = 0; !SplitArguments(words, CliCommand::Frame, kFrameOptions, args, status))
        return status;
    std::string folder;
    for (const auto& [name, value] : args.options) {
        if (value.empty()) { // --out-dir, the only one
            PrintUsageError(CliCommand::Frame, "--out-dir takes a folder");
            return 2;
        }
        folder = value;
    }
    std::vector<std::string>& operands = args.operands;
    long number = 0;
    // N is second in the plain form and last in the folder form: for "a.gif b.gif 3" with
    // --out-dir, the size 3 gives index 2. With no operands the subtraction wraps round, so the
    // count must be checked before the index is used.
    const size_t numberAt = folder.empty() ? 1 : operands.size() - 1;
    if (folder.empty() ? operands.size() != 3 : operands.size() < 2) {
        PrintUsageError(CliCommand::Frame, folder.empty()
                                               ? "give FILE, N and OUT.bmp (or FILE... N --out-dir DIR)"
                                               : "give FILE... and N");
        return 2;
    }
    if (!ParseNumber(operands[numberAt], number)) {
        PrintUsageError(CliCommand::Frame, "N is a frame number, not " + Quoted(operands[numberAt]));
        return 2;
    }
    if (folder.empty())
        return WriteFrame(operands[0], number, operands[2], args.open);
    // Takes N off the end, leaving just the input files for the checks and the loop.
    operands.pop_back();
    if (!ReadsStandardInputOnce(operands, CliCommand::Frame) ||
        !OutputsDiffer(operands, folder, ".bmp", CliCommand::Frame))
        return 2;
    return RunForEachFile(operands, !args.quiet, [&](const std::string& file) {
        return WriteFrame(file, number, OutputInFolder(folder, file, ".bmp"), args.open);
    });
}
