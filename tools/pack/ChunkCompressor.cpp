/*
 * Compresses one chunk at a time through libdeflate, switching to a second, stored-only compressor
 * when the check finds the bytes incompressible.
 */
#include "tools/pack/ChunkCompressor.h"

#include <libdeflate.h>

namespace pack {

void CChunkCompressor::CFree::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

// m_stored is initialised from m_bCheck, so m_bCheck must stay declared before it. Level 0 needs
// no second compressor.
CChunkCompressor::CChunkCompressor(int level)
    : m_compressor(libdeflate_alloc_compressor(level)),
      m_bCheck(level > kMinLevel),
      m_stored(m_bCheck ? libdeflate_alloc_compressor(kMinLevel) : nullptr) {}

size_t CChunkCompressor::Compress(const uint8_t* data, size_t size, uint8_t* out, size_t room) {
    if (!IsReady()) return 0;
    libdeflate_compressor* compressor =
        m_bCheck && m_check.IsIncompressible(data, size) ? m_stored.get() : m_compressor.get();
    return libdeflate_zlib_compress(compressor, data, size, out, room);
}

size_t CChunkCompressor::MaxStream(size_t size) {
    // A null compressor asks for the bound over every level.
    return libdeflate_zlib_compress_bound(nullptr, size);
}

}  // namespace pack
