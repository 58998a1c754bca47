#pragma once

// What the reader fuzz targets share: a prompt that lets broken files go on to their frames, the
// environment a document is opened in, and the file each input is written to for readers that
// open documents by name.

#include "documents/AppCounters.h"
#include "platform/host/Prompt.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

// Ok to messages, Yes to questions such as the truncated-file one.
class SilentPrompt : public Prompt {
public:
    PromptAnswer MessageBox(std::string_view, PromptButtons buttons, PromptIcon) override {
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Yes;
    }
};

// The counters and prompt a fuzzed document is opened with.
struct FuzzEnvironment {
    AppCounters counters;
    SilentPrompt prompt;
    DocumentEnvironment environment{counters, prompt};
};

// One file per process, named after the reader, e.g. tarvo-bmp-fuzz-<pid>.bmp. Remove it after each
// input: fork-mode workers end without exit handlers.
inline std::string FuzzInputPath(std::string_view format) {
    const std::string name =
        "tarvo-" + std::string(format) + "-fuzz-" + std::to_string(::getpid()) + "." + std::string(format);
    return (std::filesystem::temp_directory_path() / name).string();
}

// Writes one input to path; false if it could not be written whole.
inline bool WriteFuzzInput(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    return written;
}

// A folder of this process's own for the files a save target writes, made on first use.
inline std::string FuzzOutputFolder(std::string_view name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("tarvo-" + std::string(name) + "-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Takes option bytes off the front of an input; zero once it is used up.
class FuzzOptions {
public:
    FuzzOptions(const uint8_t*& data, size_t& size, size_t count)
        : m_data(data), m_count(count < size ? count : size) {
        data += m_count;
        size -= m_count;
    }
    uint8_t Next() { return m_used < m_count ? m_data[m_used++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_count;
    size_t m_used = 0;
};
