#include "formats/ZlibChunkDecoder.h"

#include <zlib.h>

bool CZlibChunkDecoder::Decode(const uint8_t* stream, size_t size, uint8_t* out,
                               size_t length) const {
    uLongf decoded = length;
    // Z_NEED_DICT comes back from uncompress as Z_DATA_ERROR: one result for both.
    return ::uncompress(out, &decoded, stream, size) == Z_OK && decoded == length;
}
