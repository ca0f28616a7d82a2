#pragma once
// A chunk's zlib stream decoded by libdeflate: the extraction's decoder by default.
// It takes and refuses what zlib's `uncompress` does (CZlibChunkDecoder) for every
// stream an encoder writes and for every damage the extraction meets: a preset
// dictionary, a wrong check value, a stream cut short, a stated length other than the
// decoded one; bytes after the stream's end play no part, as with uncompress, and as
// with uncompress a stated length of 0 takes a stream of one byte.
//
// Known difference: libdeflate 1.14 accepts a few Huffman codes that zlib refuses
// (more than 286 length or 30 distance codes, a code-length repeat past the last
// code, length codes 286-287 and distance codes 30-31, the unused half of a
// one-codeword code, a match with an empty distance code). No encoder writes them,
// and a stream must be made by hand, check value included, to get one through; it then
// decodes to the bytes its codes name. Finding them needs a second pass over every
// symbol, which would cost more than the decoding saves. The differential fuzz target
// holds the two decoders to the same verdict everywhere else.
//
// The decompressor (its decode tables) is allocated once and reused for every chunk.

#include <cstddef>
#include <cstdint>
#include <memory>

struct libdeflate_decompressor;

class CDeflateChunkDecoder {
public:
    CDeflateChunkDecoder();

    // True when `stream` (`size` bytes) decodes to exactly `length` bytes at `out`;
    // false for every stream when the decompressor could not be allocated.
    bool Decode(const uint8_t* stream, size_t size, uint8_t* out, size_t length);

private:
    struct CFree {
        void operator()(libdeflate_decompressor* decompressor) const;
    };
    std::unique_ptr<libdeflate_decompressor, CFree> m_decompressor;
};
