#include "cli/CliHelp.h"
#include "cli/CliProgress.h"
#include "cli/CliWriteFailure.h"
#include "cli/Commands.h"
#include "cli/OpenedDocument.h"
#include "documents/GifDoc.h"
#include "documents/Palette.h"
#include "output/GifFramePool.h"
#include "output/OutputRender.h"
#include "output/QualitySave.h"
#include "output/SaveCommand.h"
#include "output/SaveJob.h"
#include "output/SaveRequest.h"
#include "platform/io/InputFile.h"
#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kMaxOutputSide = 65535;

struct SaveOptions {
    std::string file;
    std::string out;
    std::optional<SaveType> type;
    std::optional<int32_t> frameSelect;
    long startFrame = 1;
    long endFrame = 1;
    long current = 1;
    long zoom = 100;
    std::optional<std::pair<long, long>> size;
    std::optional<uint32_t> paletteMode;
    long optimalParameter = kOptimalParameterDefault;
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
    int threads = 0; // 0: one per processor, at most 8
};

bool ParseInRange(const std::string& text, long low, long high, long& value) {
    return ParseNumber(text, value) && value >= low && value <= high;
}

// "A-B" with whole numbers; the second '-' separates them so that a range may start below 1.
bool ParseRange(const std::string& text, long& first, long& last) {
    const size_t dash = text.find('-', 1);
    return dash != std::string::npos && ParseNumber(text.substr(0, dash), first) &&
           ParseNumber(text.substr(dash + 1), last);
}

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
    const size_t colon = value.find(':');
    const std::string name = value.substr(0, colon);
    if (name != "quality" && name != "quality-local")
        return false;
    long colors = kQualityColorsDefault;
    if (colon != std::string::npos &&
        !ParseInRange(value.substr(colon + 1), kQualityColorsMin, kPaletteEntries, colors))
        return false;
    options.qualityColors = colors;
    options.qualityLocal = name == "quality-local";
    return true;
}

// Reads the options; prints why and returns false on a usage error.
bool ParseSaveOptions(const std::vector<std::string>& args, SaveOptions& options) {
    std::vector<std::string> positional;
    auto bad = [](const std::string& what) {
        std::fprintf(stderr, "tarvo-cli: save: %s\n", what.c_str());
        return false;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--lossy" || arg.compare(0, 8, "--lossy=") == 0) {
            options.lossy = kLossyDefault;
            if (arg.size() > 7 && !ParseInRange(arg.substr(8), 1, kLossyMax, options.lossy))
                return bad("--lossy takes =N with N 1 to 255");
            continue;
        }
        static const char* const kFlags[] = {"--glass",         "--invert", "--once",  "--no-transparent",
                                             "--no-background", "--append", "--quiet", "--optimize"};
        const bool isFlag = std::find(std::begin(kFlags), std::end(kFlags), arg) != std::end(kFlags);
        if (!isFlag && i + 1 >= args.size())
            return bad(arg + " needs a value");
        const std::string value = isFlag ? std::string() : args[++i];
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
                return bad("unknown type '" + value + "'");
        } else if (arg == "--frames") {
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
            if (!ParseNumber(value, options.current))
                return bad("--current takes a frame number");
        } else if (arg == "--zoom") {
            if (!ParseNumber(value, number) ||
                (number != 50 && number != 75 && number != 100 && number != 150 && number != 200))
                return bad("--zoom takes 50, 75, 100, 150 or 200");
            options.zoom = number;
        } else if (arg == "--size") {
            const auto parts = Split(value, 'x');
            long width = 0, height = 0;
            if (parts.size() != 2 || !ParseInRange(parts[0], 0, kMaxOutputSide, width) ||
                !ParseInRange(parts[1], 0, kMaxOutputSide, height))
                return bad("--size takes WxH, each 0 to 65535");
            options.size = std::make_pair(width, height);
        } else if (arg == "--palette") {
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
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else {
            return bad("unknown option " + arg);
        }
    }
    if (positional.size() != 2)
        return bad("give FILE and OUT");
    options.file = positional[0];
    options.out = positional[1];
    if (!options.type)
        options.type = SaveTypeForPath(options.out);
    if (!options.type)
        return bad("the type cannot be told from '" + options.out + "'; give --type");
    if (options.append && options.type != SaveType::Gif && options.type != SaveType::Script)
        return bad("--append adds to GIF and script files only");
    return true;
}

// What a user sets in the save-settings dialog before pressing OK.
bool ApplySettings(CFrameDoc& doc, const SaveOptions& options) {
    LockedFrame frame(doc.m_image);
    if (!frame)
        return false;
    TakePictureColorTable(doc, *frame.Info());
    BuildPaletteByMode(doc.m_outputPalette, doc.m_dwFlags);
    if (options.paletteMode &&
        !ApplyPaletteButton(doc, *options.paletteMode, frame.Source(), int(options.optimalParameter))) {
        std::fprintf(stderr, "tarvo-cli: the optimal palette cannot be built\n");
        return false;
    }
    if (options.qualityColors > 0)
        ApplyQualityButton(doc, int(options.qualityColors), options.qualityLocal);
    SaveSettings& save = doc.m_save;
    if (options.dither)
        save.nDither = *options.dither;
    if (options.optimize)
        save.bOptimize = 1;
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
    const bool bmpType = options.type == SaveType::FullColorBmp || options.type == SaveType::PaletteBmp;
    save.nFrameSelect = options.frameSelect.value_or(bmpType ? SAVE_CURRENT : SAVE_ALL);
    if (save.nFrameSelect == SAVE_RANGE) {
        save.nStartFrame = int32_t(options.startFrame);
        save.nEndFrame = int32_t(options.endFrame);
    }
    return true;
}

// The output as the zoom command sizes the view: p x W / 100 by p x H / 100 of the picture's size
// (a GIF's logical screen), or the size given.
OutputRect OutputRectFor(OpenedDocument& opened, const SaveOptions& options) {
    if (options.size)
        return OutputRect::OfSize(int(options.size->first), int(options.size->second));
    CFrameDoc& doc = opened.Document();
    int64_t width = 0, height = 0;
    if (opened.Kind() == DocumentKind::Gif) {
        const auto& gif = static_cast<const CGifDoc&>(doc);
        width = gif.m_nScreenWidth;
        height = gif.m_nScreenHeight;
    } else {
        BlockLocker<BitmapInfo256> header(doc.m_image.hHeader);
        if (header) {
            width = header->bmiHeader.biWidth;
            height = header->bmiHeader.biHeight;
        }
    }
    return OutputRect::OfSize(int(std::min<int64_t>(options.zoom * width / 100, kMaxOutputSide)),
                              int(std::min<int64_t>(options.zoom * height / 100, kMaxOutputSide)));
}

// The started GIF job run to its end or to an interrupt.
int RunGifJob(SaveJob& job, const SaveOptions& options, const OutputRect& rect) {
    CliProgress progress(stderr, !options.quiet, job.Last() - job.First() + 1);
    // An interrupt (SIGINT, SIGTERM, SIGHUP) stops the save between frames; its writing fails from
    // then on, so that the old file stays as it was.
    SaveStep step = SaveStep::Continue;
    while (step == SaveStep::Continue && !Interrupted()) {
        step = job.Step(rect);
        if (step == SaveStep::Continue)
            progress.Update(job.Current() - job.First());
    }
    if (step == SaveStep::Continue)
        (void)job.Abort();
    progress.End();

    // A frame that could not be written fails the whole file, which then stays as it was.
    if (step != SaveStep::Finished || Interrupted()) {
        if (Interrupted())
            return ReportWriteFailure(options.out, job.Failure());
        CliProgress::ClearShown();
        std::fprintf(stderr, "tarvo-cli: %s: cannot write the file: %s; it is as it was\n",
                     options.out.c_str(), FailureReason(job.Failure()).c_str());
        return 1;
    }
    return 0;
}

} // namespace

int RunSave(const std::vector<std::string>& arguments) {
    if (AsksForHelp(arguments)) {
        PrintHelp(CliCommand::Save);
        return 0;
    }
    std::vector<std::string> args = arguments;
    const OpenChoices choices = TakeOpenOptions(args);
    SaveOptions options;
    if (!ParseSaveOptions(args, options)) {
        PrintUsage(CliCommand::Save);
        return 2;
    }
    OpenedDocument opened(choices);
    if (!opened.Open(options.file) || !opened.PositionOn(options.current))
        return 1;
    CFrameDoc& doc = opened.Document();
    if (!ApplySettings(doc, options))
        return 1;
    const OutputRect rect = OutputRectFor(opened, options);

    if (IsSameFile(doc.GetPathName(), options.out)) {
        PrintWriteFailure(options.out, Status::ForUser(StatusCode::Refused, kSameNameMessage));
        return 1;
    }
    const bool append = options.append && CanOpenForReading(options.out);

    SetGifSaveThreads(options.threads);
    // No view shows the frames: a quality save may keep those it read for the palette.
    SetKeptFrameBytes(kCommandLineKeptFrameBytes);
    SaveJob job;
    SaveStarted started = SaveStarted::Written;
    if (const Status status =
            StartSave(SaveRequest{doc, options.out, *options.type, append, rect}, job, started);
        !status)
        return ReportWriteFailure(options.out, status);
    if (started == SaveStarted::Written)
        return 0;
    return options.type == SaveType::Gif ? RunGifJob(job, options, rect)
                                         : RunScriptJob(job, options.out, rect, !options.quiet);
}
