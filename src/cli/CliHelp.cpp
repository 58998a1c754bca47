/*
 * Holds the help texts and prints either a whole text or a short usage error that points to it.
 * HelpOf is the one place that ties a command to its name and text, and both printing functions go
 * through it. Neither ends the program: the exit status is left to the caller, as SplitArguments
 * does with 0 after help and 2 after an error. The texts repeat defaults, limits and option names
 * that other code puts into effect, so a change of behaviour there has to be carried over here by
 * hand.
 */
#include "cli/CliHelp.h"

#include <cstdio>

namespace {

// Each text starts with its usage lines, ended by a blank line. The man page says the same.
constexpr char kProgramHelp[] =
    "usage: tarvo-cli COMMAND ARGUMENTS [options]\n"
    "       tarvo-cli COMMAND --help | --help | --version\n"
    "\n"
    "Opens a movie, GIF, BMP or script file as the desktop program does and writes what its save,\n"
    "contour and export commands write. The kind of FILE is told by its extension: .gif, .bmp,\n"
    ".txt (a script), anything else a movie. A FILE of - is standard input (a GIF, BMP or\n"
    "script, told by its content); an output of - is standard output (GIF and BMP files).\n"
    "\n"
    "commands:\n"
    "  info FILE...           the document's kind, frames, size, depth, intervals, GIF settings\n"
    "  frame FILE N OUT.bmp   the picture of frame N (from 1) as a BMP file\n"
    "  frame FILE... N --out-dir DIR\n"
    "  save FILE OUT          a GIF, BMP (full colour or 256 colours) or script file\n"
    "  save FILE... --out-dir DIR\n"
    "  contour FILE OUT.dat   the contour data of the picture\n"
    "\n"
    "options:\n"
    "  --yes, --no            after a command: the answer to a question while opening (a\n"
    "                         truncated GIF); default yes\n"
    "  --any-palette          after a command: open GIFs with a global colour table of fewer\n"
    "                         than 256 entries, and GIFs of more than 1024 frames whole\n"
    "  --quiet                after a command: no progress line\n"
    "  -h, --help             this help; after a command, that command's help\n"
    "  --version              the version and the licence\n"
    "\n"
    "An option's value follows it or an equals sign (--zoom=200); -- ends the options. Several\n"
    "files are taken one after another: each failure is reported with its file and the rest go\n"
    "on. Messages go to standard error, in Japanese under a Japanese locale. Exit status: 0\n"
    "success, 1 a file does not open or an output is refused, 2 a usage error, 128 plus the\n"
    "signal when an interrupt stopped the writing.\n";

// The compiler joins the adjacent literals into one string, so each output line needs its own \n;
// leaving one out runs two lines together. The --quiet line speaks of several files because
// RunForEachFile makes a files-done line only when there is more than one.
constexpr char kInfoHelp[] =
    "usage: tarvo-cli info FILE... [--yes|--no] [--any-palette] [--quiet]\n"
    "\n"
    "Prints the document as key: value lines: kind (movie, gif, bmp, script), frames, width and\n"
    "height (a GIF's logical screen, a movie's video size), depth, interval, save-interval,\n"
    "transparent, background, gif-flags; loop-frame for scripts; frame-time and duration (seconds)\n"
    "for movies. With several files each document's lines start with file: FILE and end with an\n"
    "empty line.\n"
    "\n"
    "  --yes, --no   the answer to a question while opening (default yes)\n"
    "  --any-palette GIFs of any global colour table size and of any length open\n"
    "  --quiet       no progress line over several files\n";

// In the second form the frame number is the last operand, after a list of files of any length,
// since the folder is given by an option and there is no OUT operand to follow it. Names in DIR
// follow the pattern of OutputInFolder: "in/cat.gif" becomes "DIR/cat.bmp".
constexpr char kFrameHelp[] =
    "usage: tarvo-cli frame FILE N OUT.bmp [--yes|--no] [--any-palette] [--quiet]\n"
    "       tarvo-cli frame FILE... N --out-dir DIR [options]\n"
    "\n"
    "Positions the document on frame N (counted from 1) and writes its picture as it stands (its\n"
    "own size, depth and colour table) as a BMP file. For a GIF frame it also prints left, top and\n"
    "flags (not when the BMP goes to standard output, OUT.bmp being -).\n"
    "\n"
    "  --out-dir DIR the pictures of several files into DIR, each named after its file with .bmp\n"
    "  --yes, --no   the answer to a question while opening (default yes)\n"
    "  --any-palette GIFs of any global colour table size and of any length open\n"
    "  --quiet       no progress line over several files\n";

// The "=" inside the brackets of --lossy[=N] matters. The option may stand without a value, so
// SplitArguments does not take the next word for it: "--lossy 8" would leave 8 among the operands.
// Options shown with a space, such as --zoom, accept both forms. The closing paragraph depends on
// CliProgress: the one second is kFirstDrawAfter, and the terminal condition is the isatty test in
// its constructor. Change them together.
constexpr char kSaveHelp[] =
    "usage: tarvo-cli save FILE OUT [--type gif|bmp|bmp8|script] [--frames all|current|A-B]\n"
    "         [--current N] [--zoom 50|75|100|150|200] [--size WxH]\n"
    "         [--palette standard|mono|optimal[:T]|quality[:N]|quality-local[:N]]\n"
    "         [--dither none|ordered|fs] [--optimize] [--lossy[=N]] [--adjust R,G,B]\n"
    "         [--glass] [--invert] [--interval MS] [--once]\n"
    "         [--transparent I|--no-transparent] [--background I|--no-background] [--append]\n"
    "         [--threads N] [--quiet] [--yes|--no] [--any-palette]\n"
    "       tarvo-cli save FILE... --out-dir DIR [--type T] [options]\n"
    "\n"
    "Writes what the save command writes, with the options set as in the save-settings dialog.\n"
    "OUT - is standard output (GIF and BMP types, no --append).\n"
    "\n"
    "  --type T             gif, bmp (full colour), bmp8 (256 colours) or script; default from\n"
    "                       OUT: .gif GIF, .bmp full-colour BMP, .txt script; gif with --out-dir\n"
    "  --out-dir DIR        each FILE saved into DIR under its own name, the extension that of\n"
    "                       the type (.gif, .bmp, .txt)\n"
    "  --frames F           all, current or A-B (from 1); default all for GIF and script,\n"
    "                       current for the BMP types\n"
    "  --current N          the current frame before saving (from 1); default 1\n"
    "  --zoom P             the output size as the zoom command sizes the view: 50, 75, 100,\n"
    "                       150 or 200 percent; default 100\n"
    "  --size WxH           the output size in pixels; overrides --zoom\n"
    "  --palette P          standard, mono or optimal[:T] (T 0 to 16, default 2), as the palette\n"
    "                       page's buttons; quality[:N]: one palette of N colours (2 to 256,\n"
    "                       default 256) fitted to all the frames saved; quality-local[:N]: the\n"
    "                       same, with a table of its own for a frame it fits badly (a new scene)\n"
    "  --dither D           none (default), ordered (Bayer 8 x 8) or fs (Floyd-Steinberg)\n"
    "  --optimize           store each GIF frame as the rectangle that changes, unchanged pixels\n"
    "                       transparent where that is smaller (frames without disposal only)\n"
    "  --lossy[=N]          smaller GIF data: a pixel may take a colour of the palette lying\n"
    "                       within N of its own (red, green, blue distance; 1 to 255, default\n"
    "                       16) where that lets the LZW codes run longer\n"
    "  --adjust R,G,B       colour adjustments, each -255 to 255\n"
    "  --glass, --invert    the two effects\n"
    "  --interval MS        the frame interval in milliseconds\n"
    "  --once               play once instead of looping\n"
    "  --transparent I      the transparent colour's palette index; --no-transparent: none\n"
    "  --background I       the background colour's palette index; --no-background: none\n"
    "  --append             add to an existing GIF or script instead of replacing it\n"
    "  --threads N          the save's threads, shared by its helpers (decoding, pictures,\n"
    "                       encoding); default one per usable processor, at most 8; the\n"
    "                       file is the same whatever N\n"
    "  --quiet              no progress line\n"
    "  --yes, --no          the answer to a question while opening (default yes)\n"
    "  --any-palette        GIFs of any global colour table size and of any length open\n"
    "\n"
    "A GIF or script save that runs longer than a second shows its progress on standard error\n"
    "when that is a terminal. An interrupt (Ctrl+C, SIGTERM, SIGHUP) discards the save: every old\n"
    "file stays as it was.\n";

// --quiet is listed although it has no effect here, because SplitArguments accepts the shared
// options for every command and does not reject it.
constexpr char kContourHelp[] =
    "usage: tarvo-cli contour FILE OUT.dat [--current N] [--yes|--no] [--any-palette] [--quiet]\n"
    "\n"
    "Traces the outline of the shape in the picture of frame N (from 1, default 1), simplifies\n"
    "it and writes the contour data file (OUT.dat - is standard output). Movies have no contour\n"
    "data.\n"
    "\n"
    "  --current N   the frame to trace\n"
    "  --yes, --no   the answer to a question while opening (default yes)\n"
    "  --any-palette GIFs of any global colour table size and of any length open\n"
    "  --quiet       taken by every command; contour shows no progress\n";

// A command as the user types it, and its help. The name is null for the program itself, which
// PrintUsageError uses to choose the shorter form of its message.
struct CommandHelp {
    const char* name;
    const char* text;
};

// Both pointers refer to constants that last for the whole run, so the result can be returned by
// value and kept. A new command needs its enumerator, its text and a case here. The switch has no
// default, which lets compilers that check enum switches warn about a missing case; without one,
// the command would show the program's help and its errors would carry no command name.
CommandHelp HelpOf(CliCommand command) {
    switch (command) {
    case CliCommand::Info:
        return {"info", kInfoHelp};
    case CliCommand::Frame:
        return {"frame", kFrameHelp};
    case CliCommand::Save:
        return {"save", kSaveHelp};
    case CliCommand::Contour:
        return {"contour", kContourHelp};
    // None leaves the switch for the return below it, which also gives the function a result for a
    // value outside the enumerators.
    case CliCommand::None:
        break;
    }
    return {nullptr, kProgramHelp};
}

} // namespace

// Help that was asked for is the command's result, so it goes to standard output and can be piped
// to a pager. fputs prints the text as it stands, so a percent sign in a help text needs no
// doubling.
void PrintHelp(CliCommand command) {
    std::fputs(HelpOf(command).text, stdout);
}

// Goes to standard error, which keeps it out of any picture data sent to standard output. The line
// end is added here, so the message comes without one. An unknown --foo given to save prints
// "tarvo-cli: save: unknown option '--foo'" and then "Try 'tarvo-cli save --help' for more."
void PrintUsageError(CliCommand command, const std::string& message) {
    const char* name = HelpOf(command).name;
    // The name must be tested first, since a null pointer may not be given to %s. The message is
    // passed as an argument, not as the format, because it can hold a file name with percent
    // signs.
    if (name) {
        std::fprintf(stderr, "tarvo-cli: %s: %s\n", name, message.c_str());
        std::fprintf(stderr, "Try 'tarvo-cli %s --help' for more.\n", name);
    } else {
        std::fprintf(stderr, "tarvo-cli: %s\n", message.c_str());
        std::fprintf(stderr, "Try 'tarvo-cli --help' for more.\n");
    }
}
