#include "formats/DeflateChunkDecoder.h"

#include <libdeflate.h>

void CDeflateChunkDecoder::CFree::operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
}

CDeflateChunkDecoder::CDeflateChunkDecoder() : m_decompressor(libdeflate_alloc_decompressor()) {}

bool CDeflateChunkDecoder::Decode(const uint8_t* stream, size_t size, uint8_t* out, size_t length) {
    if (!m_decompressor) return false;
    if (length == 0) {
        // Given no room, uncompress decodes into a byte of its own, and a stream that
        // ends within it passes, one decoded byte and all (it reports none).
        uint8_t spare;
        size_t decoded;
        return libdeflate_zlib_decompress(m_decompressor.get(), stream, size, &spare, 1,
                                          &decoded) == LIBDEFLATE_SUCCESS;
    }
    // The zlib wrapper's checks are uncompress's, field by field: FCHECK, CM, CINFO up
    // to a 32 KiB window, FDICT refused, the Adler-32 of the output. Without a place
    // for the decoded length, libdeflate succeeds only when the stream fills `out`
    // exactly (shorter: LIBDEFLATE_SHORT_OUTPUT, longer: INSUFFICIENT_SPACE), the rule
    // that uncompress plus the length test give. What follows the check value plays no
    // part.
    return libdeflate_zlib_decompress(m_decompressor.get(), stream, size, out, length, nullptr) ==
           LIBDEFLATE_SUCCESS;
}
