#pragma once

#include <chrono>
#include <cstdio>

// The progress line of a long save on standard error: frames done of the total, the time so far
// and an estimate of the time left, redrawn in place. It appears only once the save has run for
// about a second and only when the stream is a terminal; it is cleared when the save ends. Over a
// batch of files it counts the files done, and a save's line says which file it is.
class CliProgress {
public:
    using Clock = std::chrono::steady_clock;
    // Frames of one save, or files of a batch.
    enum class Unit { Frames, Files };

    // Shows nothing unless enabled (the caller's --quiet) and the stream is a terminal.
    CliProgress(std::FILE* stream, bool enabled, int total, Unit unit = Unit::Frames);
    ~CliProgress() { End(); }
    CliProgress(const CliProgress&) = delete;
    CliProgress& operator=(const CliProgress&) = delete;

    // Frames done so far; redraws the line at most a few times a second.
    void Update(int done);
    // Clears the line, if one was drawn.
    void End();
    // Clears the line on screen, if any, so that a message starts on a line of its own; the next
    // update draws it again.
    static void ClearShown();
    // The file (from 1) of files that a save's line names while a batch runs; 0 of 0 after it.
    static void SetBatchFile(int file, int files);

private:
    std::FILE* m_stream;
    bool m_active;
    Unit m_unit;
    int m_total;
    Clock::time_point m_start;
    Clock::time_point m_lastDraw;
    size_t m_drawnWidth = 0;
};
