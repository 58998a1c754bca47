#pragma once

#include "platform/host/Prompt.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return m_path; }
    // UTF-8, as the program's paths are.
    std::string File(const std::string& name) const;

private:
    std::filesystem::path m_path;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs a shell command line, capturing standard output and standard error.
CommandResult RunCommand(const std::string& commandLine);
// Quotes a word for the shell.
std::string Quote(const std::string& word);

// Answers questions with a fixed answer and records every message.
class RecordingPrompt : public Prompt {
public:
    PromptAnswer answer = PromptAnswer::Yes;
    std::vector<std::string> messages;
    PromptAnswer MessageBox(std::string_view text, PromptButtons buttons, PromptIcon) override {
        messages.emplace_back(text);
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : answer;
    }
};

// Little-endian byte builder for hand-made files.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& u8(unsigned v) {
        data.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& fill(size_t n, uint8_t v) {
        data.insert(data.end(), n, v);
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& v) {
        data.insert(data.end(), v.begin(), v.end());
        return *this;
    }
};

} // namespace testing_support
