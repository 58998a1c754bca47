#pragma once

#include <cstdint>

class CDocument;
class Prompt;
class ScreenCapture;
class SoundPlayer;

// Continuous-playback states.
enum AutoPlayState : int32_t {
    AUTOPLAY_OFF = 0,
    AUTOPLAY_OPEN_NEXT = 1,
    AUTOPLAY_OPENED = 2,
    AUTOPLAY_DONE = 3,
};

// The application's counters that opening and closing documents change.
struct AppCounters {
    int32_t m_nOpenDocs = 0;
    int32_t m_nAutoPlayState = AUTOPLAY_OFF;
    CDocument* m_pAutoPlayDoc = nullptr;
};

// What a document is given by the program that opens it.
struct DocumentEnvironment {
    AppCounters& counters;
    Prompt& prompt;
    // GIFs with a global colour table of fewer than 256 entries open, and GIFs of any number of
    // frames open whole. Off: such tables are refused and only the first kMaxGifFrames frames open.
    bool anyPalette = false;
    // The services of the desktop program; without them scripts play no sound and movie frames
    // always come from the graph.
    SoundPlayer* soundPlayer = nullptr;
    ScreenCapture* screenCapture = nullptr;
};
