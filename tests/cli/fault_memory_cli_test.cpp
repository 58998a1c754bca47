// Memory that runs out, in a tarvo-cli limited to a virtual memory size (ulimit -v) with a 13000 x
// 13000 24-bit BMP file (507 MB, sparse). Opening it needs about 510 MB; with too little for that
// the open fails, and with more the writers fail part way: each says memory ran out, exits 1,
// leaves the old target as it was and no temporary file behind. No allocation ends the program.

#include "../core/movie/movie_clips.h"
#include "fault_cli_support.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace fault_test;

namespace {

struct MemoryCase {
    std::string name;
    long limitKb;
    std::string target;
    std::vector<std::string> options;
    std::string message;
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.name;
}

class OutOfMemory : public ::testing::TestWithParam<MemoryCase> {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        const int side = 13000;
        const uint32_t row = (side * 24 + 31) / 32 * 4;
        std::vector<uint8_t> header(54, 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                header.at(at + size_t(i)) = uint8_t(v >> (8 * i));
        };
        header.at(0) = 'B';
        header.at(1) = 'M';
        put32(2, 54 + row * side);
        put32(10, 54);
        put32(14, 40);
        put32(18, side);
        put32(22, side);
        header.at(26) = 1;
        header.at(28) = 24;
        put32(34, row * side);
        WriteFileBytes(Input(), header);
        fs::resize_file(Input(), 54 + uint64_t(row) * side);
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string Input() { return dir->File("big.bmp"); }
    static TempDir* dir;
};
TempDir* OutOfMemory::dir = nullptr;

TEST_P(OutOfMemory, SaysSoAndKeepsTheOldFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#endif
    const MemoryCase& c = GetParam();
    TempDir work;
    const std::string target = work.File(c.target);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteFileBytes(target, old);
    std::string line = "ulimit -v " + std::to_string(c.limitKb) + " && exec " +
                       Cli("save " + Quote(Input()) + " " + Quote(target));
    for (const std::string& option : c.options)
        line += " " + option;
    const auto r = RunCommand(line);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(TempFiles(work.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Writers, OutOfMemory,
    ::testing::Values(MemoryCase{"OpenWithTooLittle",
                                 420000,
                                 "out.gif",
                                 {},
                                 "cannot open the file as a bmp document: out of memory"},
                      MemoryCase{"Gif", 820000, "out.gif", {}, "cannot write the file: out of memory"},
                      MemoryCase{"Bmp24", 820000, "out.bmp", {}, "cannot write the file: out of memory"},
                      MemoryCase{"Bmp8Doubled",
                                 820000,
                                 "out.bmp",
                                 {"--type", "bmp8", "--zoom", "150"},
                                 "cannot write the file: out of memory"}),
    [](const auto& param) { return param.param.name; });

// A movie save whose pictures cannot be made for want of memory (a 640 x 480 clip, eight threads,
// about 400 MB of address space: where memory runs out shifts with the limit, hence a few limits)
// ends at once, saying memory ran out, rather than waiting 2.3 s for each picture it cannot read.
TEST(MovieOutOfMemory, PicturesThatCannotBeMadeEndTheSaveAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    std::string error;
    const std::string clip =
        movie_clips::MakeClip({"memory-vga.mp4", "30", 1, "-map 1:v -c:v libx264 -pix_fmt yuv420p",
                               "-f lavfi -i testsrc=size=640x480:rate=30:duration=10"},
                              &error);
    ASSERT_FALSE(clip.empty()) << error;
    TempDir work;
    const std::string target = work.File("t.gif");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const long limitKb : {390000L, 400000L, 409600L, 420000L, 430000L, 440000L, 450000L, 460000L}) {
        SCOPED_TRACE(limitKb);
        WriteFileBytes(target, old);
        const auto begin = std::chrono::steady_clock::now();
        const auto r =
            RunCommand("ulimit -v " + std::to_string(limitKb) + " && exec timeout 60 " +
                       Cli("save " + Quote(clip) + " " + Quote(target) + " --frames 1-60 --threads 8"));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_LT(seconds, 10.0) << r.err;
        if (r.err.find("画像データが読み出せません") != std::string::npos) {
            EXPECT_NE(r.exitCode, 0) << r.err;
            EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
            EXPECT_EQ(ReadFileBytes(target), old);
        }
    }
}

} // namespace
