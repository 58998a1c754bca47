// Contour tracing on arbitrary pictures: every depth, sizes up to 96 x 96, palette and pixels from
// the input; then the reduction to vertices and the contour file. A traced outline stays inside
// the picture's limits and its file holds exactly its vertices.

#include "FuzzSupport.h"
#include "output/Contour.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three bytes choose depth, width and height; the rest fills the colour table first and then
    // the pixels.
    FuzzOptions options(data, size, 3);
    static const int kDepths[] = {1, 4, 8, 16, 24, 32};
    auto info = std::make_unique<BitmapInfo256>();
    BitmapInfoHeader& header = info->bmiHeader;
    header.biSize = sizeof(BitmapInfoHeader);
    header.biPlanes = 1;
    header.biBitCount = uint16_t(kDepths[options.Next() % 6]);
    header.biWidth = 1 + options.Next() % 96;
    header.biHeight = 1 + options.Next() % 96;
    if (!ComputeSizeImage(header))
        return 0;
    const size_t table = header.biBitCount <= 8 ? (size_t(1) << header.biBitCount) * sizeof(RgbQuad) : 0;
    // A short input fills only part of the table, and the copy must not read past its end.
    const size_t fromTable = std::min(size, table);
    std::memcpy(info->bmiColors, data, fromTable);
    std::vector<uint8_t> bits(header.biSizeImage, 0);
    if (size > fromTable && !bits.empty()) {
        // The bytes left after the table repeat until the picture is full. The test above also
        // keeps the modulo from dividing by zero.
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = data[fromTable + i % (size - fromTable)];
    }
    // One set of tables serves every input, so it is reset before each trace to keep an earlier
    // outline out of this one.
    static auto tables = std::make_unique<ContourTables>();
    *tables = ContourTables{};
    ContourFailure failure = ContourFailure::None;
    if (!TraceContour(*info, bits.data(), *tables, failure) || !SimplifyContour(*tables, failure))
        return 0;
    if (tables->nSegments < 0 || tables->nSegments >= kMaxContourSegments)
        __builtin_trap();
    // The point at index nSegments is checked as well, so 3 segments mean 4 points.
    for (int32_t i = 0; i <= tables->nSegments; ++i) {
        const int32_t x = tables->segments[i][0], y = tables->segments[i][1];
        // An outline may run one step outside each edge: with a width of 6, x can be -1 to 6.
        if (x < -1 || y < -1 || x > header.biWidth || y > header.biHeight)
            __builtin_trap();
    }
    static const std::string path = FuzzOutputFolder("contour") + "/out.dat";
    if (WriteContourFile(path, *tables)) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            __builtin_trap();
        std::fseek(file, 0, SEEK_END);
        const long length = std::ftell(file);
        std::fclose(file);
        // Four bytes come first, then eight for each of the nSegments entries, so 3 segments make
        // a file of 28 bytes.
        if (length != 4 + 8 * long(tables->nSegments))
            __builtin_trap();
    }
    return 0;
}
