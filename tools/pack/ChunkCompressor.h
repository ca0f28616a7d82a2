#pragma once
// One worker's libdeflate compressor: a chunk's bytes in, a zlib stream out, which any
// zlib decoder (the launcher's uncompress among them) reads. The same bytes and level
// give the same stream on every machine and run. The compressor's match finder, the
// bulk of its memory, is allocated once and reused for every chunk. Chunks that do not
// compress (see CIncompressibleCheck) go straight to stored blocks at every level.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tools/pack/IncompressibleCheck.h"

struct libdeflate_compressor;

namespace pack {

class CChunkCompressor {
public:
    static constexpr int kMinLevel = 0;  // stored blocks only
    static constexpr int kMaxLevel = 12;

    explicit CChunkCompressor(int level);

    // False when the compressor could not be allocated.
    bool IsReady() const { return m_compressor != nullptr && (!m_bCheck || m_stored != nullptr); }

    // The stream of `size` bytes at `data`, written to `out` (room for `room` bytes,
    // MaxStream(size) is always enough); its length, 0 when it did not fit.
    size_t Compress(const uint8_t* data, size_t size, uint8_t* out, size_t room);

    // The longest stream that `size` bytes can give, at any level.
    static size_t MaxStream(size_t size);

private:
    struct CFree {
        void operator()(libdeflate_compressor* compressor) const;
    };
    using CCompressorPtr = std::unique_ptr<libdeflate_compressor, CFree>;

    CCompressorPtr m_compressor;
    bool m_bCheck;            // above level 0: chunks are checked before the match search
    CCompressorPtr m_stored;  // level 0, for the chunks the check finds incompressible
    CIncompressibleCheck m_check;
};

}  // namespace pack
