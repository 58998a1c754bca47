/*
 * Serves reads from a buffered window of the file and unpacks GIF's length-prefixed sub-blocks.
 * Seeking and skipping change just m_position; ReadSome notices when it has left the window and
 * has Fill load a new one there. GifSubBlockSource feeds the decoder through the same reader, so
 * both share one position.
 */
#include "documents/GifFileReader.h"

#include <cstring>

Status GifFileReader::Open(const std::string& path) {
    m_position = 0;
    m_bufferStart = 0;
    m_bufferLength = 0;
    return m_file.Open(path);
}

bool GifFileReader::Fill() {
    if (m_position >= m_file.Size() || !m_file.Seek(m_position))
        return false;
    m_bufferStart = m_position;
    m_bufferLength = m_file.Read(m_buffer, kBufferSize);
    return m_bufferLength != 0;
}

size_t GifFileReader::ReadSome(uint8_t* dest, size_t count) {
    size_t done = 0;
    while (done < count) {
        const uint64_t inBuffer = m_position - m_bufferStart;
        // The first test catches a step backwards, where the unsigned difference has wrapped
        // round.
        if (m_position < m_bufferStart || inBuffer >= m_bufferLength) {
            if (!Fill())
                break;
            continue;
        }
        const size_t available = m_bufferLength - size_t(inBuffer);
        const size_t n = count - done < available ? count - done : available;
        std::memcpy(dest + done, m_buffer + inBuffer, n);
        done += n;
        m_position += n;
    }
    return done;
}

bool GifFileReader::SkipSubBlocks() {
    for (;;) {
        uint8_t length = 0;
        if (AtEnd() || !ReadByte(length))
            return false;
        if (length == 0)
            return true;
        Skip(length);
    }
}

size_t GifSubBlockSource::ReadData(uint8_t* buffer, size_t capacity) {
    size_t done = 0;
    while (done < capacity && !m_ended) {
        if (m_left == 0) {
            uint8_t length = 0;
            if (!m_reader.ReadByte(length) || length == 0) {
                m_ended = true;
                break;
            }
            m_left = length;
        }
        const size_t want = m_left < capacity - done ? m_left : capacity - done;
        const size_t got = m_reader.ReadSome(buffer + done, want);
        done += got;
        // What is left carries over to the next call: a sub-block of 200 bytes read with room for
        // 150 leaves 50.
        m_left -= got;
        if (got < want)
            m_ended = true;
    }
    return done;
}
