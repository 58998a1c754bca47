#pragma once

#include "platform/host/SoundPlayer.h"

#include <memory>

class QSoundEffect;

// Plays WAV files through Qt Multimedia. Play returns at once; the sound loads and plays in the
// background, a new one stops the one playing. A file that does not load, or a machine without an
// audio device, plays nothing.
class QtSoundPlayer : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    QtSoundPlayer(const QtSoundPlayer&) = delete;
    QtSoundPlayer& operator=(const QtSoundPlayer&) = delete;

    void Play(const std::string& path) override;

private:
    // Made at the first sound, so that a session without sounds never opens the audio device.
    std::unique_ptr<QSoundEffect> m_pEffect;
};
