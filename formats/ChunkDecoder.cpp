/*
 * Fetches a chunk's stream with positioned reads into one reusable buffer and decodes it into
 * another, giving null as soon as a step fails.
 */
#include "formats/ChunkDecoder.h"

#include <unistd.h>

#include <cerrno>
#include <new>

uint8_t* CChunkBuffer::Reserve(uint64_t size) {
    // Size 0 becomes 1, so an empty request still yields a pointer and null means only a failed
    // allocation.
    if (size < 1) size = 1;
    if (size > m_nCapacity) {
        // Growing does not carry the old bytes over; after a failure the capacity is 0, so the
        // next call allocates again.
        m_data.reset(new (std::nothrow) uint8_t[size]);
        m_nCapacity = m_data ? size : 0;
    }
    return m_data.get();
}

bool ReadAt(int fd, uint64_t offset, uint8_t* data, size_t size, size_t& got) {
    got = 0;
    while (got < size) {
        // A short read resumes where it stopped: with 60 of 100 bytes got, the next call asks for
        // 40 at offset + 60.
        ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return true;
}

const uint8_t* ReadAndDecodeChunk(int package, uint64_t offset, uint64_t stored, uint64_t original,
                                  CChunkDecoder& decoder, CChunkBuffer& source,
                                  CChunkBuffer& target) {
    uint8_t* in = source.Reserve(stored);
    uint8_t* out = target.Reserve(original);
    if (!in || !out) return nullptr;
    size_t got = 0;
    if (!ReadAt(package, offset, in, stored, got) || got != stored) return nullptr;
    // A stream that asks for a preset dictionary is as damaged as one that does not
    // decode.
    return decoder.Decode(in, stored, out, original) ? out : nullptr;
}
