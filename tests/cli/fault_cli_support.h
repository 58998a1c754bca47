#pragma once

// What the fault tests share: the table of writers, each a tarvo-cli command run against an old
// target; the two states a target folder may be in (before the command, and after it ran without a
// fault); and the check that a fault left every file either old or complete new.
//
// For the script export the set of files counts: each numbered BMP file is replaced on its own by a
// complete one, and the script only after all of its BMP files. So after any fault every file is
// its old or its complete new version, the script names only BMP files that are complete, and the
// new script is there only with all of its new BMP files. The old script may then name BMP files
// already replaced by new ones: old or new, each of them is complete.

#include "CliTestSupport.h"
#include "GiflibFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace fault_test {

using testing_support::Cli;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<uint8_t>>;

struct Writer {
    std::string name;
    std::string target;                // the file name of the target in its folder
    std::vector<std::string> words;    // the command; IN and OUT stand for the input and the target
    std::vector<std::string> oldWords; // the command that made the old target (and its BMP files)
    bool script = false;               // the target names BMP files beside it
};

// Every writer of the program, each replacing or extending an old file. The old scripts have fewer
// frames than the new ones, so that a failed export may have replaced some of their BMP files.
inline const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        // At twice the size a frame is more than a buffer of the file, so that it is written at once.
        {"GifNew",
         "out.gif",
         {"save", "IN", "OUT", "--zoom", "200"},
         {"save", "IN", "OUT", "--frames", "1-2", "--invert", "--zoom", "200"}},
        {"GifAppend",
         "out.gif",
         {"save", "IN", "OUT", "--append", "--zoom", "200"},
         {"save", "IN", "OUT", "--frames", "1-2", "--invert", "--zoom", "200"}},
        {"Bmp24", "out.bmp", {"save", "IN", "OUT"}, {"save", "IN", "OUT", "--invert"}},
        {"Bmp8",
         "out.bmp",
         {"save", "IN", "OUT", "--type", "bmp8"},
         {"save", "IN", "OUT", "--type", "bmp8", "--invert"}},
        {"Frame", "out.bmp", {"frame", "IN", "1", "OUT"}, {"frame", "IN", "2", "OUT"}},
        {"ScriptNew",
         "out.txt",
         {"save", "IN", "OUT"},
         {"save", "IN", "OUT", "--frames", "1-2", "--invert"},
         true},
        {"ScriptAppend",
         "out.txt",
         {"save", "IN", "OUT", "--append", "--frames", "2-5"},
         {"save", "IN", "OUT", "--frames", "1-2", "--invert"},
         true},
        {"Contour", "out.dat", {"contour", "IN", "OUT"}, {"contour", "IN", "OUT", "--current", "2"}},
    };
    return writers;
}

inline void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.name;
}

inline std::string WriterName(const ::testing::TestParamInfo<Writer>& info) {
    return info.param.name;
}

constexpr int kInputFrames = 6;

// The document every writer saves: a small animation, its frames titled "in".
inline std::string Input() {
    static TempDir dir;
    static const std::string path = [] {
        const std::string in = dir.File("in.gif");
        const auto r = RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=96x72:rate=10 -frames:v " +
                                  std::to_string(kInputFrames) + " " + Quote(in));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return in;
    }();
    return path;
}

inline std::vector<std::string> Words(const std::vector<std::string>& words, const std::string& folder,
                                      const std::string& target) {
    std::vector<std::string> out;
    for (const std::string& w : words)
        out.push_back(w == "IN" ? Input() : w == "OUT" ? folder + "/" + target : w);
    return out;
}

inline std::string CommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + Quote(w);
    return Cli(line);
}

// A temporary file or a lock file of a save.
inline bool IsTempName(const std::string& name) {
    return name.rfind(".tarvo-", 0) == 0;
}

// The regular files of a folder other than temporary ones, by name.
inline Files ReadFolder(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !entry.is_symlink() && !IsTempName(name))
            files[name] = ReadFileBytes(entry.path().string());
    }
    return files;
}

inline std::vector<std::string> TempFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (IsTempName(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    }
    return names;
}

inline void ClearFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

inline void WriteFolder(const fs::path& folder, const Files& files) {
    for (const auto& [name, bytes] : files)
        WriteFileBytes((folder / name).string(), bytes);
}

// The BMP files a script names in its START and SHOW lines.
inline std::vector<std::string> NamedBmpFiles(const std::vector<uint8_t>& script) {
    std::vector<std::string> names;
    std::istringstream in(std::string(script.begin(), script.end()));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string number, keyword, file;
        if (words >> number >> keyword >> file && (keyword == "START" || keyword == "SHOW"))
            names.push_back(file);
    }
    return names;
}

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Why a file written by a writer is not complete, by its kind; empty when it is.
inline std::string Incompleteness(const fs::path& path) {
    const std::string ext = path.extension().string();
    const auto bytes = ReadFileBytes(path.string());
    if (ext == ".gif") {
        const auto gif = testing_support::ReadWithGiflib(path.string());
        if (!gif.ok)
            return "giflib: " + gif.error;
        return gif.frames.empty() || bytes.back() != 0x3B ? "no frames or no trailer" : "";
    }
    if (ext == ".bmp" || ext == ".BMP") {
        if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
            return "no BMP header";
        const int32_t width = int32_t(Le32(bytes, 18)), height = int32_t(Le32(bytes, 22));
        const uint32_t depth = uint32_t(bytes[28]) | uint32_t(bytes[29]) << 8;
        const uint64_t rows = uint64_t(height) * ((uint64_t(width) * depth + 31) / 32 * 4);
        if (Le32(bytes, 2) != bytes.size() || width <= 0 || height <= 0 ||
            Le32(bytes, 10) + rows != bytes.size() || Le32(bytes, 34) != rows)
            return "sizes in the header do not match the file's " + std::to_string(bytes.size()) + " bytes";
        return "";
    }
    if (ext == ".txt") {
        const std::string text(bytes.begin(), bytes.end());
        if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
            return "the last line is not ended";
        if (text.find(" END\r\n") == std::string::npos || NamedBmpFiles(bytes).empty())
            return "no END line or no pictures";
        for (const std::string& name : NamedBmpFiles(bytes)) {
            const fs::path bmp = path.parent_path() / name;
            if (!fs::is_regular_file(bmp))
                return "names the missing " + name;
            if (const std::string why = Incompleteness(bmp); !why.empty())
                return name + ": " + why;
        }
        return "";
    }
    if (ext == ".dat")
        return bytes.size() >= 4 && bytes.size() == 4 + 8 * size_t(Le32(bytes, 0)) ? "" : "wrong size";
    return "unknown kind";
}

// A message that says the writing failed, not something else.
inline bool SaysWritingFailed(const std::string& err) {
    return err.find("cannot write the file") != std::string::npos ||
           err.find("could not be written") != std::string::npos ||
           err.find("書き込みファイルがオープンできません") != std::string::npos;
}

// The files of the target folder before a writer runs, and after it has run without a fault.
struct Outcomes {
    Files old;
    Files fresh;
};

inline const Outcomes& OutcomesOf(const Writer& writer) {
    static std::map<std::string, Outcomes> cache;
    static TempDir dir;
    auto found = cache.find(writer.name);
    if (found != cache.end())
        return found->second;
    Outcomes outcomes;
    const fs::path folder = dir.Path() / writer.name;
    fs::create_directory(folder);
    const auto made = RunCommand(CommandLine(Words(writer.oldWords, folder.string(), writer.target)));
    EXPECT_EQ(made.exitCode, 0) << made.err;
    outcomes.old = ReadFolder(folder);
    for (const auto& [name, bytes] : outcomes.old)
        EXPECT_EQ(Incompleteness(folder / name), "") << writer.name << " old " << name;
    const auto r = RunCommand(CommandLine(Words(writer.words, folder.string(), writer.target)));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    outcomes.fresh = ReadFolder(folder);
    for (const auto& [name, bytes] : outcomes.fresh)
        EXPECT_EQ(Incompleteness(folder / name), "") << writer.name << " new " << name;
    EXPECT_NE(outcomes.fresh.at(writer.target), outcomes.old.at(writer.target)) << writer.name;
    return cache[writer.name] = outcomes;
}

// Why the files of a folder are not the old ones or complete new ones; empty when they are.
inline std::string StateProblem(const Writer& writer, const Outcomes& outcomes, const Files& now) {
    for (const auto& [name, bytes] : now) {
        const auto old = outcomes.old.find(name), fresh = outcomes.fresh.find(name);
        if ((old == outcomes.old.end() || old->second != bytes) &&
            (fresh == outcomes.fresh.end() || fresh->second != bytes))
            return name + " is neither its old nor its complete new version (" +
                   std::to_string(bytes.size()) + " bytes)";
    }
    const auto target = now.find(writer.target);
    if (target == now.end())
        return writer.target + " is gone";
    if (writer.script) {
        const bool isNew = target->second == outcomes.fresh.at(writer.target);
        for (const std::string& name : NamedBmpFiles(target->second)) {
            if (!now.count(name))
                return "the script names the missing " + name;
            if (isNew && now.at(name) != outcomes.fresh.at(name))
                return "the new script is there without its new " + name;
        }
    }
    return "";
}

// A small file system of its own, mounted while it lives, that the test can fill. Mounting needs
// root; Reason says why there is none.
class SmallDisk {
public:
    static constexpr size_t kBytes = 256 * 1024;

    SmallDisk() {
        if (::geteuid() != 0) {
            m_reason = "mounting a tmpfs needs root";
            return;
        }
        const std::string options = "size=" + std::to_string(kBytes);
        if (::mount("tmpfs", m_dir.Path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m_reason = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
        fs::create_directory(Folder());
    }
    ~SmallDisk() {
        if (m_mounted && ::umount(m_dir.Path().c_str()) != 0)
            (void)::umount2(m_dir.Path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Reason() const { return m_reason; }
    // The folder the writers write into; the filler lives beside it.
    fs::path Folder() const { return m_dir.Path() / "target"; }
    static size_t PageBytes() { return 4096; }

    // Fills the disk so that exactly `pages` pages stay free; false when it cannot.
    bool LeaveFree(size_t pages) {
        const std::string filler = (m_dir.Path() / "filler").string();
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const std::vector<char> page(PageBytes(), 'f');
        off_t written = 0;
        while (::write(fd, page.data(), page.size()) == ssize_t(page.size()))
            written += off_t(page.size());
        const off_t keep = written - off_t(pages * PageBytes());
        const bool ok = keep >= 0 && ::ftruncate(fd, keep) == 0;
        ::close(fd);
        return ok && FreePages() == pages;
    }
    void Unfill() { fs::remove(m_dir.Path() / "filler"); }
    size_t FreePages() const {
        struct statvfs st {};
        return ::statvfs(m_dir.Path().c_str(), &st) == 0 ? size_t(st.f_bavail) * st.f_frsize / PageBytes()
                                                         : 0;
    }

private:
    TempDir m_dir;
    bool m_mounted = false;
    std::string m_reason;
};

// A file mounted over the target: it reads and stats as the old file, but cannot be renamed over.
class BoundOver {
public:
    BoundOver(const std::string& source, const std::string& target) : m_target(target) {
        m_bound = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (!m_bound)
            m_reason = std::string("cannot bind a file over the target: ") + std::strerror(errno);
    }
    ~BoundOver() {
        if (m_bound && ::umount(m_target.c_str()) != 0)
            (void)::umount2(m_target.c_str(), MNT_DETACH);
    }
    BoundOver(const BoundOver&) = delete;
    BoundOver& operator=(const BoundOver&) = delete;
    bool Bound() const { return m_bound; }
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_target;
    bool m_bound = false;
    std::string m_reason;
};

} // namespace fault_test
