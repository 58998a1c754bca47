/*
 * Turns the words of the save command into written files. ParseSaveOptions fills one SaveOptions
 * and refuses unusable combinations before a document opens; after that the options are only read,
 * so each file of a folder run gets the same choices. For each file, SaveOne opens the document,
 * positions it, lets ApplySettings change the document's own save settings, works out the output
 * size and hands both to StartSave. A save that StartSave does not finish goes on in RunSaveJob.
 * Output meant for standard output is first written to a path of its own and delivered last, after
 * the save has succeeded.
 */
#include "cli/CliArguments.h"
#include "cli/CliBatch.h"
#include "cli/CliHelp.h"
#include "cli/CliMessages.h"
#include "cli/CliSaveJob.h"
#include "cli/CliStreams.h"
#include "cli/CliWriteFailure.h"
#include "cli/Commands.h"
#include "cli/OpenedDocument.h"
#include "documents/GifDoc.h"
#include "documents/Palette.h"
#include "output/OutputRender.h"
#include "output/QualitySave.h"
#include "output/SaveCommand.h"
#include "output/SaveJob.h"
#include "output/SaveRequest.h"
#include "platform/io/InputFile.h"
#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"
#include "platform/io/ThreadBudget.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// The limit of each side of the output, both for what --size accepts and for what a zoomed size is
// cut to.
constexpr int kMaxOutputSide = 65535;

// Each name here needs a branch in ParseSaveOptions: its chain has no final else, so a name
// without a branch would be accepted and then ignored.
const CliOption kSaveOptions[] = {
    {"--type", true},
    {"--frames", true},
    {"--current", true},
    {"--zoom", true},
    {"--size", true},
    {"--palette", true},
    {"--dither", true},
    {"--adjust", true},
    {"--threads", true},
    {"--interval", true},
    {"--transparent", true},
    {"--background", true},
    {"--out-dir", true},
    {"--glass", false},
    {"--invert", false},
    {"--once", false},
    {"--no-transparent", false},
    {"--no-background", false},
    {"--append", false},
    {"--optimize", false},
    {"--lossy", false, true},
};

// An empty optional means the option was not given. ApplySettings then leaves the document's own
// setting alone or, for the frame selection, picks a default by output type. The plain numbers and
// flags carry their default from the start.
struct SaveOptions {
    std::vector<std::string> files;
    std::string out;    // with one file
    std::string folder; // --out-dir
    std::optional<SaveType> type;
    std::optional<int32_t> frameSelect;
    long startFrame = 1;
    long endFrame = 1;
    long current = 1;
    long zoom = 100;
    std::optional<std::pair<long, long>> size;
    std::optional<uint32_t> paletteMode;
    long optimalParameter = kOptimalParameterDefault;
    // 0 means that no quality palette is asked for; ApplySettings tests for that.
    long qualityColors = 0; // with --palette quality
    bool qualityLocal = false;
    std::optional<int32_t> dither;
    bool optimize = false;
    long lossy = 0;
    std::optional<std::array<long, 3>> adjust;
    bool glass = false;
    bool invert = false;
    std::optional<long> interval;
    bool once = false;
    std::optional<long> transparent; // -1: none chosen
    std::optional<long> background;  // -1: none chosen
    bool append = false;
    bool quiet = false;
    OpenChoices open;
    int threads = 0; // 0: one per processor, at most 8
};

// value can be overwritten even when the result is false, because ParseNumber stores the number
// before the range is checked. A caller must not use it after a failure.
bool ParseInRange(const std::string& text, long low, long high, long& value) {
    return ParseNumber(text, value) && value >= low && value <= high;
}

// "A-B" with whole numbers; the second '-' separates them so that a range may start below 1.
bool ParseRange(const std::string& text, long& first, long& last) {
    // Searching from index 1 skips a leading minus sign. "-3-5" splits at index 2 into -3 and 5,
    // and "1--2" splits at index 1 into 1 and -2.
    const size_t dash = text.find('-', 1);
    return dash != std::string::npos && ParseNumber(text.substr(0, dash), first) &&
           ParseNumber(text.substr(dash + 1), last);
}

// Keeps empty parts, so the number of parts is one more than the number of separators: "10x" gives
// "10" and "". Callers rely on this to check the count, and ParseNumber then refuses an empty
// part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// "quality", "quality:N", "quality-local" or "quality-local:N".
bool ParseQuality(const std::string& value, SaveOptions& options) {
    // Without a colon, find returns npos and substr takes the whole text as the name.
    const size_t colon = value.find(':');
    const std::string name = value.substr(0, colon);
    if (name != "quality" && name != "quality-local")
        return false;
    // The default holds when there is no colon. "quality:" does not fall back to it, since an
    // empty number fails to parse.
    long colors = kQualityColorsDefault;
    if (colon != std::string::npos &&
        !ParseInRange(value.substr(colon + 1), kQualityColorsMin, kPaletteEntries, colors))
        return false;
    // options is touched only after the name and the number have both passed, so a refused value
    // leaves it unchanged.
    options.qualityColors = colors;
    options.qualityLocal = name == "quality-local";
    return true;
}

// The extension of the files of a type.
const char* ExtensionOf(SaveType type) {
    switch (type) {
    case SaveType::Gif:
        return ".gif";
    case SaveType::FullColorBmp:
    case SaveType::PaletteBmp:
        return ".bmp";
    case SaveType::Script:
        return ".txt";
    }
    return "";
}

// Reads the options; prints why and returns false on a usage error.
bool ParseSaveOptions(const CliArguments& args, SaveOptions& options) {
    // Returns false so that a branch can print its message and leave the parser in one statement.
    auto bad = [](const std::string& what) {
        PrintUsageError(CliCommand::Save, what);
        return false;
    };
    options.quiet = args.quiet;
    options.open = args.open;
    // Options are applied one after another, and a later one overwrites what an earlier one set:
    // --transparent 5 followed by --no-transparent ends as -1.
    for (const auto& [arg, value] : args.options) {
        long number = 0;
        if (arg == "--type") {
            if (value == "gif")
                options.type = SaveType::Gif;
            else if (value == "bmp")
                options.type = SaveType::FullColorBmp;
            else if (value == "bmp8")
                options.type = SaveType::PaletteBmp;
            else if (value == "script")
                options.type = SaveType::Script;
            else
                return bad("unknown type " + Quoted(value));
        } else if (arg == "--frames") {
            // The two ends of a range are kept as long but stored as int32_t by ApplySettings, so
            // they are checked against the int32_t limits here; otherwise a wider long could be
            // cut to a different frame number.
            if (value == "all") {
                options.frameSelect = SAVE_ALL;
            } else if (value == "current") {
                options.frameSelect = SAVE_CURRENT;
            } else if (ParseRange(value, options.startFrame, options.endFrame) &&
                       options.startFrame >= INT32_MIN && options.startFrame <= INT32_MAX &&
                       options.endFrame >= INT32_MIN && options.endFrame <= INT32_MAX) {
                options.frameSelect = SAVE_RANGE;
            } else {
                return bad("--frames takes all, current or A-B");
            }
        } else if (arg == "--current") {
            // Only the form is checked here. Whether the frame exists is known once the document
            // is open, and PositionOn decides it.
            if (!ParseNumber(value, options.current))
                return bad("--current takes a frame number");
        } else if (arg == "--zoom") {
            if (!ParseNumber(value, number) ||
                (number != 50 && number != 75 && number != 100 && number != 150 && number != 200))
                return bad("--zoom takes 50, 75, 100, 150 or 200");
            options.zoom = number;
        } else if (arg == "--size") {
            // "640x480" gives two parts. "640" gives one and "640x480x2" gives three, and the
            // count refuses both.
            const auto parts = Split(value, 'x');
            long width = 0, height = 0;
            if (parts.size() != 2 || !ParseInRange(parts[0], 1, kMaxOutputSide, width) ||
                !ParseInRange(parts[1], 1, kMaxOutputSide, height))
                return bad("--size takes WxH, each 1 to 65535");
            options.size = std::make_pair(width, height);
        } else if (arg == "--palette") {
            // Clears an earlier quality choice, just as the quality branch resets paletteMode. At
            // most one of the two kinds of palette is therefore set when parsing ends.
            options.qualityColors = 0;
            if (value == "standard") {
                options.paletteMode = FDF_PAL_STANDARD;
            } else if (value == "mono") {
                options.paletteMode = FDF_PAL_MONO;
            } else if (value == "optimal") {
                options.paletteMode = FDF_PAL_OPTIMAL;
            } else if (value.compare(0, 8, "optimal:") == 0 &&
                       ParseInRange(value.substr(8), 0, kOptimalParameterMax, options.optimalParameter)) {
                options.paletteMode = FDF_PAL_OPTIMAL;
            } else if (ParseQuality(value, options)) {
                options.paletteMode.reset();
            } else {
                return bad("--palette takes standard, mono, optimal[:T] with T 0 to 16, or quality[:N] or "
                           "quality-local[:N] with N 2 to 256");
            }
        } else if (arg == "--dither") {
            if (value == "none")
                options.dither = DITHER_NONE;
            else if (value == "ordered")
                options.dither = DITHER_ORDERED;
            else if (value == "fs")
                options.dither = DITHER_DIFFUSION;
            else
                return bad("--dither takes none, ordered or fs");
        } else if (arg == "--adjust") {
            // "-10,0,25" becomes -10, 0 and 25. The values gather in a local array, so
            // options.adjust is set only when all three are in range.
            const auto parts = Split(value, ',');
            std::array<long, 3> adjust{};
            if (parts.size() != 3)
                return bad("--adjust takes R,G,B");
            for (size_t c = 0; c < 3; ++c) {
                if (!ParseInRange(parts[c], -255, 255, adjust[c]))
                    return bad("--adjust takes R,G,B, each -255 to 255");
            }
            options.adjust = adjust;
        } else if (arg == "--threads") {
            if (!ParseInRange(value, 1, 64, number))
                return bad("--threads takes a count, 1 to 64");
            options.threads = int(number);
        } else if (arg == "--interval") {
            if (!ParseInRange(value, 0, 655359, number))
                return bad("--interval takes milliseconds, 0 to 655359");
            options.interval = number;
        } else if (arg == "--transparent" || arg == "--background") {
            // Both options share the check. -1 lies outside the accepted range, which leaves it
            // free for --no-transparent and --no-background to mean "none chosen".
            if (!ParseInRange(value, 0, 255, number))
                return bad(arg + " takes a palette index, 0 to 255");
            (arg == "--transparent" ? options.transparent : options.background) = number;
        } else if (arg == "--glass") {
            options.glass = true;
        } else if (arg == "--invert") {
            options.invert = true;
        } else if (arg == "--once") {
            options.once = true;
        } else if (arg == "--no-transparent") {
            options.transparent = -1;
        } else if (arg == "--no-background") {
            options.background = -1;
        } else if (arg == "--append") {
            options.append = true;
        } else if (arg == "--optimize") {
            options.optimize = true;
        } else if (arg == "--lossy") {
            // The default goes in first and stays for a bare --lossy. A given value still carries
            // its '=', which substr(1) drops: "=30" is read as 30, while "=" alone leaves an empty
            // number and is refused.
            options.lossy = kLossyDefault;
            if (!value.empty() && !ParseInRange(value.substr(1), 1, kLossyMax, options.lossy))
                return bad("--lossy takes =N with N 1 to 255");
        } else if (arg == "--out-dir") {
            // An empty folder must be refused here, because the code below and RunSave take an
            // empty folder to mean that --out-dir was not given.
            if (value.empty())
                return bad("--out-dir takes a folder");
            options.folder = value;
        }
    }
    // Without a folder there must be exactly two operands, the input and the output; with one,
    // every operand is an input. Both paths leave options.type set or return false, and the later
    // dereferences of it depend on that.
    if (options.folder.empty()) {
        if (args.operands.size() != 2)
            return bad("give FILE and OUT (or FILE... --out-dir DIR)");
        options.files = {args.operands[0]};
        options.out = args.operands[1];
        // A type given with --type wins over the one told from the output's name.
        if (!options.type)
            options.type = SaveTypeForPath(options.out);
        if (!options.type)
            return bad("the type cannot be told from " + Quoted(options.out) + "; give --type");
    } else {
        if (args.operands.empty())
            return bad("give FILE... to save into " + Quoted(options.folder));
        options.files = args.operands;
        // There is no output name to tell a type from here, so GIF is the default. It has to be
        // settled before the next check, which needs the extension.
        options.type = options.type.value_or(SaveType::Gif);
        if (!ReadsStandardInputOnce(options.files, CliCommand::Save) ||
            !OutputsDiffer(options.files, options.folder, ExtensionOf(*options.type), CliCommand::Save))
            return false;
    }
    if (options.append && options.type != SaveType::Gif && options.type != SaveType::Script)
        return bad("--append adds to GIF and script files only");
    if (IsStandardStream(options.out) && options.type == SaveType::Script)
        return bad("a script cannot go to standard output: its numbered BMP files go beside it");
    if (IsStandardStream(options.out) && options.append)
        return bad("--append cannot add to standard output");
    return true;
}

// What a user sets in the save-settings dialog before pressing OK.
bool ApplySettings(CFrameDoc& doc, const std::string& name, const SaveOptions& options) {
    // The lock object lives to the end of the function, because the colour table and the source
    // handed to the palette step both come from it.
    LockedFrame frame(doc.m_image);
    if (!frame) {
        std::fprintf(stderr, "tarvo-cli: %s: the document holds no picture\n", name.c_str());
        return false;
    }
    // The picture's colour table and the palette that follows from the document's flags come
    // first. A palette chosen on the command line is applied after them, and without one this
    // palette stays.
    TakePictureColorTable(doc, *frame.Info());
    BuildPaletteByMode(doc.m_outputPalette, doc.m_dwFlags);
    if (options.paletteMode &&
        !ApplyPaletteButton(doc, *options.paletteMode, frame.Source(), int(options.optimalParameter))) {
        std::fprintf(stderr, "tarvo-cli: %s: the optimal palette cannot be built\n", name.c_str());
        return false;
    }
    // ParseSaveOptions never leaves both paletteMode and a colour count set, so this does not
    // replace a palette applied just above.
    if (options.qualityColors > 0)
        ApplyQualityButton(doc, int(options.qualityColors), options.qualityLocal);
    SaveSettings& save = doc.m_save;
    if (options.dither)
        save.nDither = *options.dither;
    if (options.optimize)
        save.bOptimize = 1;
    // Written even when --lossy was not given: the 0 then replaces whatever the document held,
    // unlike the optional settings around it.
    save.nLossy = int32_t(options.lossy);
    if (options.adjust) {
        save.nAdjustRed = int32_t((*options.adjust)[0]);
        save.nAdjustGreen = int32_t((*options.adjust)[1]);
        save.nAdjustBlue = int32_t((*options.adjust)[2]);
    }
    if (options.glass)
        doc.m_dwFlags |= FDF_GLASS;
    if (options.invert)
        doc.m_dwFlags |= FDF_INVERT;
    if (options.interval)
        save.nInterval = int32_t(*options.interval);
    if (options.once)
        save.bNoLoop = 1;
    // --transparent 5 stores index 5 and marks it chosen. --no-transparent arrives as -1, which
    // stores 0 and marks it not chosen, so the 0 is not to be read as a palette index. The
    // background below works the same way.
    if (options.transparent) {
        const bool chosen = *options.transparent >= 0;
        save.nTransparent = chosen ? int32_t(*options.transparent) : 0;
        save.nGifFlags = WithTransparentChosen(save.nGifFlags, chosen);
    }
    if (options.background) {
        const bool chosen = *options.background >= 0;
        save.nBackground = chosen ? int32_t(*options.background) : 0;
        save.nGifFlags = WithBackgroundChosen(save.nGifFlags, chosen);
    }
    // Without --frames, the two BMP types save the current frame, the one --current selects, and
    // the other types save all frames.
    const bool bmpType = options.type == SaveType::FullColorBmp || options.type == SaveType::PaletteBmp;
    save.nFrameSelect = options.frameSelect.value_or(bmpType ? SAVE_CURRENT : SAVE_ALL);
    // The two ends mean something only for a range; for other selections the document's own values
    // stay.
    if (save.nFrameSelect == SAVE_RANGE) {
        save.nStartFrame = int32_t(options.startFrame);
        save.nEndFrame = int32_t(options.endFrame);
    }
    return true;
}

// The output as the zoom command sizes the view: p x W / 100 by p x H / 100 of the picture's size
// (a GIF's logical screen), or the size given.
OutputRect OutputRectFor(OpenedDocument& opened, const SaveOptions& options) {
    // A given size wins over --zoom, which is then not used.
    if (options.size)
        return OutputRect::OfSize(int(options.size->first), int(options.size->second));
    CFrameDoc& doc = opened.Document();
    int64_t width = 0, height = 0;
    if (opened.Kind() == DocumentKind::Gif) {
        // The cast is valid because the kind has just been checked.
        const auto& gif = static_cast<const CGifDoc&>(doc);
        width = gif.m_nScreenWidth;
        height = gif.m_nScreenHeight;
    } else {
        // Both sides stay 0 if the header cannot be locked.
        BlockLocker<BitmapInfo256> header(doc.m_image.hHeader);
        if (header) {
            width = header->bmiHeader.biWidth;
            height = header->bmiHeader.biHeight;
        }
    }
    // The division drops the fraction: 333 at 75 percent is 24975 / 100, so 249. Each side is cut
    // on its own, so 40000 x 1000 at 200 percent becomes 65535 x 2000 and its proportions change.
    return OutputRect::OfSize(int(std::min<int64_t>(options.zoom * width / 100, kMaxOutputSide)),
                              int(std::min<int64_t>(options.zoom * height / 100, kMaxOutputSide)));
}

// Saves one file to out ("-": standard output); the exit status.
int SaveOne(const std::string& file, const std::string& out, const SaveOptions& options) {
    // The save's threads, decided before the document opens: a movie's decoder takes its own from them.
    ThreadBudget::Set(options.threads);
    // A local object, so that every return below closes the document.
    OpenedDocument opened(options.open);
    // Both calls print their own reason, so only the exit status is left to give. The || keeps
    // PositionOn from running on a document that did not open.
    if (!opened.Open(file) || !opened.PositionOn(options.current))
        return FailureStatus();
    CFrameDoc& doc = opened.Document();
    if (!ApplySettings(doc, opened.Name(), options))
        return 1;
    // This has to follow PositionOn: for anything but a GIF the size comes from the current
    // picture, and a movie has none until it is positioned.
    const OutputRect rect = OutputRectFor(opened, options);

    // Declared outside the block below because Make and Deliver must act on the same object, with
    // the whole save in between.
    StandardOutputTarget standardOutput;
    std::string path = out;
    if (IsStandardStream(out)) {
        if (const Status made = standardOutput.Make(ExtensionOf(*options.type)); !made)
            return ReportWriteFailure(out, made);
        path = standardOutput.Path();
    }
    // Open gave the document the path it really read, so this compares the true input with the
    // output and refuses to write a file over itself.
    if (IsSameFile(doc.GetPathName(), path))
        return ReportWriteFailure(out, Status::ForUser(StatusCode::Refused, kSameNameMessage));
    // Appending needs a file that can be read. With --append and no such file, the save runs as an
    // ordinary one.
    const bool append = options.append && CanOpenForReading(path);

    // No view shows the frames: a quality save may keep those it read for the palette.
    SetKeptFrameBytes(kCommandLineKeptFrameBytes);
    // The job outlives StartSave because RunSaveJob carries on with whatever was left in it.
    SaveJob job;
    SaveStarted started = SaveStarted::Written;
    if (const Status status = StartSave(SaveRequest{doc, path, *options.type, append, rect}, job, started);
        !status)
        return ReportWriteFailure(out, status);
    // Written means that StartSave has already finished the file, so there is no job to run.
    if (started != SaveStarted::Written) {
        if (const int status = RunSaveJob(job, out, options.type == SaveType::Script, rect, !options.quiet);
            status != 0)
            return status;
    }
    // Reached only after a complete save: each failure above returns first, so none of them gets
    // as far as delivering output.
    if (IsStandardStream(out)) {
        if (const Status delivered = standardOutput.Deliver(); !delivered)
            return ReportWriteFailure(out, delivered);
    }
    return 0;
}

} // namespace

// When SplitArguments returns false, the status it set is the answer; a failure in
// ParseSaveOptions is always 2.
int RunSave(const std::vector<std::string>& words) {
    CliArguments args;
    if (int status = 0; !SplitArguments(words, CliCommand::Save, kSaveOptions, args, status))
        return status;
    SaveOptions options;
    if (!ParseSaveOptions(args, options))
        return 2;
    if (options.folder.empty())
        return SaveOne(options.files.front(), options.out, options);
    // Each file goes through SaveOne with a fresh document, and its output name is built from the
    // folder, the input name and the extension of the type.
    return RunForEachFile(options.files, !options.quiet, [&](const std::string& file) {
        return SaveOne(file, OutputInFolder(options.folder, file, ExtensionOf(*options.type)), options);
    });
}
