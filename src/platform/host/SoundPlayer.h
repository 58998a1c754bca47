#pragma once

#include <string>

// Plays WAV files in the background for the script documents. Play returns at once; a sound started
// while another plays cuts the earlier one off. The desktop program gives it a real player.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // The path names an existing file (UTF-8).
    virtual void Play(const std::string& path) = 0;
};

// Plays nothing: the command line and the tests.
class NullSoundPlayer : public SoundPlayer {
public:
    void Play(const std::string&) override {}
    static NullSoundPlayer& Instance() {
        static NullSoundPlayer player;
        return player;
    }
};
