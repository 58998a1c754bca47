#pragma once

#include "documents/GifLzwDecoder.h"
#include "platform/io/InputFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A GIF file read through a large buffer. Stepping over bytes may move the position past the end
// of the file; reads from there fail.
class GifFileReader {
public:
    GifFileReader() = default;
    GifFileReader(const GifFileReader&) = delete;
    GifFileReader& operator=(const GifFileReader&) = delete;

    Status Open(const std::string& path);
    void Close() { m_file.Close(); }
    uint64_t Size() const { return m_file.Size(); }
    // Offset of the next byte to read.
    uint64_t Position() const { return m_position; }
    bool AtEnd() const { return m_position >= m_file.Size(); }
    void SeekTo(uint64_t offset) { m_position = offset; }
    void Skip(uint64_t count) { m_position += count; }

    [[nodiscard]] bool ReadByte(uint8_t& value) {
        if (m_position - m_bufferStart < m_bufferLength) {
            value = m_buffer[m_position++ - m_bufferStart];
            return true;
        }
        return ReadSome(&value, 1) == 1;
    }
    // Exactly count bytes, or false at the end of the file.
    [[nodiscard]] bool Read(uint8_t* dest, size_t count) { return ReadSome(dest, count) == count; }
    // Up to count bytes; fewer only at the end of the file.
    size_t ReadSome(uint8_t* dest, size_t count);
    // Steps over sub-blocks up to and including the zero-length one; false when the file ends first.
    [[nodiscard]] bool SkipSubBlocks();

private:
    static constexpr size_t kBufferSize = size_t(64) << 10;

    // Loads the buffer from the position; false at the end of the file.
    bool Fill();

    InputFile m_file;
    uint64_t m_position = 0;
    uint64_t m_bufferStart = 0;
    size_t m_bufferLength = 0;
    uint8_t m_buffer[kBufferSize];
};

// The data sub-blocks of one image, read from the reader's position (the first length byte). The
// data ends at a zero-length sub-block or at the end of the file, whichever comes first; a
// sub-block cut short by the end of the file gives the bytes present.
class GifSubBlockSource : public GifDataSource {
public:
    explicit GifSubBlockSource(GifFileReader& reader) : m_reader(reader) {}
    size_t ReadData(uint8_t* buffer, size_t capacity) override;

private:
    GifFileReader& m_reader;
    size_t m_left = 0;
    bool m_ended = false;
};
