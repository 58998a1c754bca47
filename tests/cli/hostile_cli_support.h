#pragma once

// Hostile inputs through tarvo-cli. The corpus is made at test time from small valid files: cut
// short at many lengths, bit-flipped with fixed seeds, or made by hand. Every command must end with
// a clear result: exit 0 with a well-formed output, or exit 1 with the program's message on standard
// error and nothing written; never a crash, a time-out or a sanitizer report.

#include "CliTestSupport.h"
#include "GiflibFiles.h"
#include "TestSupport.h"
#include "platform/io/LittleEndian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace hostile {

using testing_support::CommandResult;
using testing_support::Quote;

struct Input {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The file cut to each of the lengths shorter than it.
inline std::vector<Input> Truncations(const std::vector<uint8_t>& file, std::vector<size_t> lengths) {
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    std::vector<Input> inputs;
    for (size_t n : lengths) {
        if (n < file.size())
            inputs.push_back({"cut to " + std::to_string(n) + " bytes",
                              std::vector<uint8_t>(file.begin(), file.begin() + ptrdiff_t(n))});
    }
    return inputs;
}

// Copies of the file with 1 to 8 bits flipped, copy k made from seed k so that every run makes the
// same files. Half of the flips fall in the first headerBytes, where most of the structure is.
inline std::vector<Input> BitFlips(const std::vector<uint8_t>& file, int count, size_t headerBytes) {
    std::vector<Input> inputs;
    for (int k = 0; k < count; ++k) {
        std::mt19937 random(uint32_t(k + 1));
        std::vector<uint8_t> bytes = file;
        std::string name = "seed " + std::to_string(k + 1) + ", bits";
        const uint32_t flips = 1 + random() % 8;
        for (uint32_t i = 0; i < flips; ++i) {
            const size_t span = (random() % 2 == 0) ? std::min(headerBytes, bytes.size()) : bytes.size();
            const size_t at = random() % span;
            const unsigned bit = random() % 8;
            bytes[at] ^= uint8_t(1u << bit);
            name += " " + std::to_string(at) + "." + std::to_string(bit);
        }
        inputs.push_back({name, std::move(bytes)});
    }
    return inputs;
}

// tarvo-cli with a time limit: a hang ends as exit status 124.
inline CommandResult RunCli(const std::string& args) {
    return testing_support::RunCommand("timeout 60 " + testing_support::Cli(args));
}

inline std::vector<std::string> EntriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A BMP file whose headers agree with its size (only the headers are read: outputs may be large).
inline void ExpectWellFormedBmp(const std::string& path, const std::string& label) {
    std::ifstream in(path, std::ios::binary);
    uint8_t bmp[54] = {};
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(bmp), sizeof bmp)) << label;
    const uint64_t size = std::filesystem::file_size(path);
    EXPECT_EQ(bmp[0], 'B') << label;
    EXPECT_EQ(bmp[1], 'M') << label;
    EXPECT_EQ(GetLE32(&bmp[2]), size) << label;
    const int32_t width = int32_t(GetLE32(&bmp[18]));
    const int32_t height = int32_t(GetLE32(&bmp[22]));
    const unsigned bits = GetLE16(&bmp[28]);
    EXPECT_GT(width, 0) << label;
    EXPECT_GT(height, 0) << label;
    const uint64_t rowBytes = (uint64_t(bits) * uint64_t(std::max(width, 0)) + 31) / 32 * 4;
    EXPECT_EQ(GetLE32(&bmp[10]) + rowBytes * uint64_t(std::max(height, 0)), size) << label;
}

// A clear result of a command whose output (if any) is out, in a folder of its own: exit 0 leaves
// exactly that file, well formed; exit 1 says why and leaves the folder empty.
inline void ExpectClearResult(const CommandResult& r, const std::filesystem::path& folder,
                              const std::string& out, const std::string& label) {
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << label << ": exit " << r.exitCode << "\n" << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << label << "\n" << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << label << "\n" << r.err;
    const std::vector<std::string> left = EntriesOf(folder);
    if (r.exitCode != 0) {
        EXPECT_NE(r.err.find("tarvo-cli: "), std::string::npos) << label << ": no message\n" << r.err;
        EXPECT_TRUE(left.empty()) << label << ": left " << left.front();
        return;
    }
    if (out.empty()) {
        EXPECT_TRUE(left.empty()) << label;
        return;
    }
    const std::string name = std::filesystem::path(out).filename().string();
    ASSERT_EQ(left, std::vector<std::string>{name}) << label;
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".bmp") == 0) {
        ExpectWellFormedBmp(out, label);
    } else if (out.size() > 4 && out.compare(out.size() - 4, 4, ".gif") == 0) {
        const testing_support::GiflibFile gif = testing_support::ReadWithGiflib(out);
        EXPECT_TRUE(gif.ok) << label << ": " << gif.error;
        EXPECT_FALSE(gif.frames.empty()) << label;
    }
}

// The value of "key: value" in info's output, or -1.
inline long InfoValue(const std::string& info, const std::string& key) {
    const std::string prefix = key + ": ";
    size_t at = info.compare(0, prefix.size(), prefix) == 0 ? 0 : info.find("\n" + prefix);
    if (at == std::string::npos)
        return -1;
    if (at != 0)
        ++at;
    return std::strtol(info.c_str() + at + prefix.size(), nullptr, 10);
}

// Runs the readers' commands on one input, each with its output in an empty folder: info, frame N,
// and saves as GIF (all frames) and as full-colour BMP (which large corpora leave out: it reads the
// document as the frame command does). The results of the commands, in that order.
class CommandRunner {
public:
    explicit CommandRunner(const std::filesystem::path& outFolder) : m_folder(outFolder) {
        std::filesystem::create_directories(m_folder);
    }

    std::vector<CommandResult> RunAll(const std::string& input, int frame, const std::string& label,
                                      const std::string& saveOptions = {}, bool fullColourSave = true) {
        std::vector<CommandResult> results;
        results.push_back(Run("info " + Quote(input), {}, label + " / info"));
        const CommandResult& info = results.back();
        if (info.exitCode == 0) {
            EXPECT_EQ(info.out.compare(0, 6, "kind: "), 0) << label << "\n" << info.out;
            EXPECT_GE(InfoValue(info.out, "frames"), 1) << label << "\n" << info.out;
            EXPECT_GE(InfoValue(info.out, "width"), 0) << label << "\n" << info.out;
            EXPECT_GE(InfoValue(info.out, "depth"), 1) << label << "\n" << info.out;
        } else {
            EXPECT_EQ(info.out, "") << label;
        }
        const std::string bmp = (m_folder / "frame.bmp").string();
        results.push_back(Run("frame " + Quote(input) + " " + std::to_string(frame) + " " + Quote(bmp), bmp,
                              label + " / frame " + std::to_string(frame)));
        const std::string gif = (m_folder / "saved.gif").string();
        results.push_back(
            Run("save " + Quote(input) + " " + Quote(gif) + " " + saveOptions, gif, label + " / save gif"));
        if (!fullColourSave)
            return results;
        const std::string full = (m_folder / "saved.bmp").string();
        results.push_back(Run("save " + Quote(input) + " " + Quote(full), full, label + " / save bmp"));
        return results;
    }

    CommandResult Run(const std::string& args, const std::string& out, const std::string& label) {
        const CommandResult r = RunCli(args);
        ExpectClearResult(r, m_folder, out, label);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            std::filesystem::remove_all(entry.path(), ec);
        return r;
    }

private:
    std::filesystem::path m_folder;
};

// A folder for one test's inputs, and the runner with its output folder inside it.
struct Fixture {
    testing_support::TempDir dir;
    CommandRunner runner{dir.Path() / "out"};

    // Writes an input into the folder; its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.File(name);
        testing_support::WriteFileBytes(path, bytes);
        return path;
    }
};

} // namespace hostile
