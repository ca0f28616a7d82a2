#include "tools/pack/ChunkCompressor.h"

#include <libdeflate.h>

namespace pack {

void CChunkCompressor::CFree::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

CChunkCompressor::CChunkCompressor(int level) : m_compressor(libdeflate_alloc_compressor(level)) {}

size_t CChunkCompressor::Compress(const uint8_t* data, size_t size, uint8_t* out, size_t room) {
    if (!m_compressor) return 0;
    return libdeflate_zlib_compress(m_compressor.get(), data, size, out, room);
}

size_t CChunkCompressor::MaxStream(size_t size) {
    // A null compressor asks for the bound over every level.
    return libdeflate_zlib_compress_bound(nullptr, size);
}

}  // namespace pack
