#pragma once
// A chunk's zlib stream decoded by zlib's one-shot `uncompress`: the decoder of the
// zlib build (ORVIX_DECODER=zlib), and the reference the libdeflate decoder is held
// to.

#include <cstddef>
#include <cstdint>

class CZlibChunkDecoder {
public:
    // True when `stream` (`size` bytes) decodes to exactly `length` bytes at `out`.
    // uncompress takes a stream only when it is complete with a valid check value; a
    // stream that asks for a preset dictionary is refused; bytes after the stream's
    // end play no part. With `length` 0 it also takes a stream of one byte, which it
    // decodes into a byte of its own.
    bool Decode(const uint8_t* stream, size_t size, uint8_t* out, size_t length) const;
};
