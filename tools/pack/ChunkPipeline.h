#pragma once
// Cuts files into chunks of at most kChunkSize bytes (fewer where packages are too
// small to hold such a chunk), compresses them with libdeflate on every core and hands
// them back in file order, each as a package chunk: its compressed length, its original
// length and the zlib stream. The chunks depend on the bytes and the level alone, not
// on the number of workers. Beside it, each file's MD5 digest is computed by threads of its
// own; the CRC-32 of every chunk as packed and as hashed must agree, so a file that
// changes while it is read fails the run instead of getting a digest of other bytes.
//
// Memory stays bounded: only a window of chunks (a few per worker) is in flight, and a
// slot is reused once its chunk has been handed on.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pack {

struct CChunkSource {
    std::string m_strPath;
    uint64_t m_nSize = 0;  // as listed; a file that has shrunk since fails the run
};

class CChunkPipeline {
public:
    static constexpr uint32_t kChunkSize = 102400;
    static constexpr size_t kChunkHeader = 8;
    // Picked with bench/pack_bench.cpp against pigz -6 on the same chunks of game-like
    // data: level 7 is faster and within 0.2 % of its size, where 6 is 0.7 % larger and
    // 8 is smaller but no faster.
    static constexpr int kDefaultLevel = 7;

    struct CChunk {
        uint32_t m_nFile;        // index into the sources
        uint32_t m_nRawSize;     // bytes of the file in this chunk
        const uint8_t* m_pData;  // header and zlib stream
        size_t m_nSize;
        uint32_t m_nCrc;  // CRC-32 of those m_nSize bytes
    };
    // Called on the thread that runs the pipeline, chunk after chunk in file order;
    // false stops the run (the sink keeps its own error).
    using Sink = std::function<bool(const CChunk&)>;

    // 0 workers: one per core this process may run on. Files are cut into `chunkSize`
    // bytes and compressed at `level` (0, stored, to 12, smallest).
    explicit CChunkPipeline(unsigned workers = 0, uint32_t chunkSize = kChunkSize,
                            int level = kDefaultLevel);

    // `cancel` (may be null) is polled; once it is set the run stops and fails.
    bool Run(const std::vector<CChunkSource>& sources, const Sink& sink,
             const std::atomic<bool>* cancel = nullptr);

    // After a successful run: the digest text of every source, in source order.
    const std::vector<std::string>& Digests() const { return m_digests; }
    const std::string& Error() const { return m_strError; }

    // The largest stored chunk (header included) of `chunkSize` bytes of a file.
    static size_t MaxStoredChunk(uint32_t chunkSize);
    // The largest chunk size, up to kChunkSize, whose every chunk fits in an empty
    // package of `packageSize` bytes; 0 when not even one byte does.
    static uint32_t ChunkSizeFor(uint32_t packageSize);

private:
    unsigned m_nWorkers;
    uint32_t m_nChunkSize;
    int m_nLevel;
    std::vector<std::string> m_digests;
    std::string m_strError;
};

}  // namespace pack
