#pragma once
// The chunk decoder the build picks (ORVIX_DECODER): libdeflate, or zlib to compare;
// and reading one chunk's stream from its package file and decoding it.

#include <cstdint>
#include <memory>

#include "formats/DeflateChunkDecoder.h"
#include "formats/ZlibChunkDecoder.h"

#ifdef ORVIX_DECODER_ZLIB
using CChunkDecoder = CZlibChunkDecoder;
#else
using CChunkDecoder = CDeflateChunkDecoder;
#endif

// A buffer that grows to the largest chunk seen and is reused for the next ones.
class CChunkBuffer {
public:
    // Null when `size` bytes cannot be had.
    uint8_t* Reserve(uint64_t size);

private:
    std::unique_ptr<uint8_t[]> m_data;
    uint64_t m_nCapacity = 0;
};

// Reads exactly `size` bytes at `offset`, fewer only at the end of the file.
bool ReadAt(int fd, uint64_t offset, uint8_t* data, size_t size, size_t& got);

// The `stored` bytes of stream at `offset` in `package`, decoded into `original` bytes
// in `target`: those bytes, or null when the stream could not be read whole or does not
// decode to exactly that length.
const uint8_t* ReadAndDecodeChunk(int package, uint64_t offset, uint64_t stored, uint64_t original,
                                  CChunkDecoder& decoder, CChunkBuffer& source,
                                  CChunkBuffer& target);
