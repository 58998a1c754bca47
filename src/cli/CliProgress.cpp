/*
 * Draws a single progress line on a terminal and rewrites it in place. Update decides by the clock
 * whether to draw, End erases the line, and g_shown remembers whose line is up so that ClearShown
 * can remove it without knowing the object. The batch numbers are shared by all objects and give a
 * frame count its "file 2 of 3".
 */
#include "cli/CliProgress.h"

#include <cmath>
#include <string>
#include <unistd.h>

namespace {

// Short jobs finish before the first draw and so show nothing; the second limit keeps frequent
// updates from flooding the terminal.
constexpr auto kFirstDrawAfter = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

// The object that drew last, or null; it is not owned.
CliProgress* g_shown = nullptr;
// The file being worked on in a batch of several (from 1), and their count; 0 outside a batch.
int g_batchFile = 0;
int g_batchFiles = 0;

// 125 gives "2:05" and 3725 gives "1:02:05".
std::string ClockText(long seconds) {
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

std::string ProgressText(CliProgress::Unit unit, int done, int total, CliProgress::Clock::duration elapsed) {
    const long seconds = long(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    std::string text = "tarvo-cli: ";
    if (unit == CliProgress::Unit::Files)
        text += std::to_string(done) + " of " + std::to_string(total) + " files done, ";
    else if (g_batchFiles > 0)
        text += "file " + std::to_string(g_batchFile) + " of " + std::to_string(g_batchFiles) + ", saving, " +
                std::to_string(done) + " of " + std::to_string(total) + " frames, ";
    else
        text += "saving, " + std::to_string(done) + " of " + std::to_string(total) + " frames, ";
    text += ClockText(seconds) + " elapsed";
    // Needs at least one finished item, as the average divides by done. With 3 of 10 done after 6
    // seconds, each took 2, so the 7 left give "about 0:14 left".
    if (done > 0 && done < total) {
        const double perFrame = std::chrono::duration<double>(elapsed).count() / done;
        text += ", about " + ClockText(long(std::ceil(perFrame * (total - done)))) + " left";
    }
    return text;
}

} // namespace

// A total of 1 or less, or a stream that is not a terminal, turns the object off for good, so logs
// and pipes get no control characters.
CliProgress::CliProgress(std::FILE* stream, bool enabled, int total, Unit unit)
    : m_stream(stream), m_active(enabled && total > 1 && ::isatty(::fileno(stream)) != 0), m_unit(unit),
      m_total(total), m_start(Clock::now()), m_lastDraw(m_start) {}

void CliProgress::Update(int done) {
    if (!m_active)
        return;
    const Clock::time_point now = Clock::now();
    // The redraw limit holds only while a line is up; after End the next Update may draw at once.
    if (now - m_start < kFirstDrawAfter || (m_drawnWidth > 0 && now - m_lastDraw < kRedrawEvery))
        return;
    m_lastDraw = now;
    const std::string text = ProgressText(m_unit, done, m_total, now - m_start);
    // Pads over the end of a longer line drawn before.
    const int pad = m_drawnWidth > text.size() ? int(m_drawnWidth - text.size()) : 0;
    // The carriage return goes back to the line's start, and the text has no line end, so it must
    // be flushed to appear. A 60-character line followed by one of 55 gets 5 blanks.
    std::fprintf(m_stream, "\r%s%*s", text.c_str(), pad, "");
    std::fflush(m_stream);
    m_drawnWidth = text.size();
    g_shown = this;
}

// Does nothing when no line is up, so it may be called repeatedly.
void CliProgress::End() {
    if (m_drawnWidth == 0)
        return;
    // Erases the whole line: a ^C the terminal echoed after the text goes too.
    std::fputs("\r\033[K", m_stream);
    std::fflush(m_stream);
    m_drawnWidth = 0;
    // Another object may have drawn since; its entry must stay.
    if (g_shown == this)
        g_shown = nullptr;
}

void CliProgress::SetBatchFile(int file, int files) {
    g_batchFile = file;
    g_batchFiles = files;
}

void CliProgress::ClearShown() {
    if (g_shown)
        g_shown->End();
}
