#pragma once

// Movies made by the ffmpeg command for the tests. Frame n shows the number n in binary: 16 cells of
// 16 x 16 pixels, four to a row from the top left, white for a set bit (cell i is bit i), black
// otherwise, which survives any codec's compression. Clips are made once per machine into a cache
// folder, named after the command that makes them.

#include "TestSupport.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>

namespace movie_clips {

struct ClipSpec {
    ClipSpec(std::string name_, std::string rate_, int frames_, std::string options_, std::string input_ = {},
             std::string remux_ = {})
        : name(std::move(name_)), rate(std::move(rate_)), frames(frames_), options(std::move(options_)),
          input(std::move(input_)), remux(std::move(remux_)) {}

    std::string name;    // the file name; its extension chooses the container
    std::string rate;    // frames per second as ffmpeg takes it: "15", "30000/1001"
    int frames = 0;      // how many frames
    std::string options; // codec and container options of the output
    std::string input;   // further inputs, such as a sound track
    std::string remux;   // options of a second pass that copies the streams into the final file
};

inline std::string CacheFolder() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tarvo-movie-clips-" + std::to_string(getuid()));
    std::filesystem::create_directories(folder);
    return folder.string();
}

inline std::string PatternSource(const std::string& rate, int frames) {
    return "-f lavfi -i \"color=c=black:s=64x64:r=" + rate +
           ",format=gray,geq=lum='255*gt(bitand(N\\,pow(2\\,trunc(X/16)+4*trunc(Y/"
           "16)))\\,0)',format=yuv420p,trim=end_frame=" +
           std::to_string(frames) + "\"";
}

// Returns the path of the clip, making it when the cache does not hold it. An empty string when the
// ffmpeg command fails (the test then reports the command's message).
inline std::string MakeClip(const ClipSpec& clipSpec, std::string* error = nullptr) {
    using testing_support::Quote;
    using testing_support::RunCommand;
    const std::string base = "ffmpeg -nostdin -hide_banner -loglevel error -y " +
                             PatternSource(clipSpec.rate, clipSpec.frames) + " " + clipSpec.input + " " +
                             clipSpec.options;
    const std::string key = std::to_string(std::hash<std::string>{}(base + "|" + clipSpec.remux));
    const std::filesystem::path name(clipSpec.name);
    const std::string path =
        CacheFolder() + "/" + name.stem().string() + "-" + key + name.extension().string();
    if (std::filesystem::exists(path))
        return path;
    // Made under a name of its own and renamed, so that tests running side by side never see half a file.
    const std::string partial = path + ".part" + std::to_string(getpid()) + name.extension().string();
    const std::string first =
        clipSpec.remux.empty() ? partial : partial + ".first" + name.extension().string();
    auto made = RunCommand(base + " " + Quote(first));
    if (made.exitCode == 0 && !clipSpec.remux.empty()) {
        made = RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + Quote(first) + " " +
                          clipSpec.remux + " " + Quote(partial));
        std::filesystem::remove(first);
    }
    if (made.exitCode != 0) {
        if (error)
            *error = made.err;
        std::filesystem::remove(partial);
        return {};
    }
    std::filesystem::rename(partial, path);
    return path;
}

// The number that the bottom-up 32-bit rows of a picture of the pattern show; -1 when the picture
// is not one.
inline int FrameNumberOfRows(int32_t width, int32_t height, int bitCount, const uint8_t* rows) {
    if (width < 64 || height < 64 || bitCount != 32)
        return -1;
    int number = 0;
    for (int cell = 0; cell < 16; ++cell) {
        const int x = (cell % 4) * 16 + 8;
        const int y = (cell / 4) * 16 + 8;
        const uint8_t* pixel = rows + size_t(height - 1 - y) * size_t(width) * 4 + size_t(x) * 4;
        if (pixel[1] > 128)
            number |= 1 << cell;
    }
    return number;
}

// The same for bottom-up 8-bit rows on a colour table (4 bytes an entry: blue, green, red, unused).
inline int FrameNumberOfIndexedRows(int32_t width, int32_t height, const uint8_t* colors,
                                    const uint8_t* rows) {
    if (width < 64 || height < 64)
        return -1;
    const size_t rowBytes = (size_t(width) + 3) / 4 * 4;
    int number = 0;
    for (int cell = 0; cell < 16; ++cell) {
        const int x = (cell % 4) * 16 + 8;
        const int y = (cell / 4) * 16 + 8;
        const uint8_t index = rows[size_t(height - 1 - y) * rowBytes + size_t(x)];
        if (colors[size_t(index) * 4 + 1] > 128)
            number |= 1 << cell;
    }
    return number;
}

// The same for a packed picture: a 40-byte info header, for 8 bits the 256 colour entries, then the
// rows.
inline int FrameNumberOf(const uint8_t* packed) {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 0;
    std::memcpy(&width, packed + 4, 4);
    std::memcpy(&height, packed + 8, 4);
    std::memcpy(&bits, packed + 14, 2);
    if (bits == 8)
        return FrameNumberOfIndexedRows(width, height, packed + 40, packed + 40 + 1024);
    return FrameNumberOfRows(width, height, bits, packed + 40);
}

} // namespace movie_clips
