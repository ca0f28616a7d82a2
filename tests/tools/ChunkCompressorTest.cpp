/*
 * Puts one table of inputs, each marked with the expected verdict, through the incompressibility
 * check alone and then through the whole compressor. The table holds functions that make the bytes
 * from fixed seeds, so both tests work on the same cases without keeping them all in memory. The
 * second test takes plain libdeflate as the yardstick for size and zlib's uncompress as the judge
 * of the contents.
 */
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/ReleaseTree.h"
#include "tools/pack/ChunkCompressor.h"
#include "tools/pack/IncompressibleCheck.h"

namespace pack {
namespace {

using tools_test::GeneratedBytes;

std::string Random(size_t size, uint32_t seed) {
    return GeneratedBytes(size, seed, false);
}

// The flag is used twice: as the verdict the check must give, and as the sign that the
// compressor's output must have exactly the size of a stored stream.
struct CCase {
    const char* m_name;
    std::function<std::string()> m_make;
    bool m_bIncompressible;
};

const std::vector<CCase>& Cases() {
    static const std::vector<CCase> cases = {
        {"random chunk", [] { return Random(102400, 1); }, true},
        {"random short tail", [] { return Random(3000, 2); }, false},
        {"text", [] { return GeneratedBytes(102400, 3, true); }, false},
        {"random, every 16th byte zero",
         [] {
             // This puts 6400 zeros into 102400 bytes, where an even share would be 400 per value.
             // Huffman coding can gain from that even without repeats.
             std::string s = Random(102400, 4);
             for (size_t i = 0; i < s.size(); i += 16) s[i] = 0;
             return s;
         },
         false},
        {"random first half, text second",
         [] { return Random(51200, 5) + GeneratedBytes(51200, 6, true); }, false},
        {"text start, then random", [] { return GeneratedBytes(9000, 7, true) + Random(93400, 8); },
         false},
        {"random block repeated within the window",
         [] {
             // Copies lie 16384 bytes apart, within deflate's 32768-byte window, so everything
             // after the first block can be coded as matches. Seven blocks make 114688 bytes,
             // which are then cut to 102400.
             const std::string block = Random(16384, 9);
             std::string s;
             while (s.size() < 102400) s += block;
             return s.substr(0, 102400);
         },
         false},
        // Every byte value equally often: the byte counts alone would call it
        // incompressible, and only the repeats show that deflate shrinks it sixteenfold.
        {"evenly spread 4 KiB block repeated 16 times",
         [] {
             std::string block;
             // The cast keeps the low eight bits, so 4096 steps give each of the 256 values 16
             // times.
             for (int i = 0; i < 4096; ++i) block += static_cast<char>(i);
             std::mt19937 rng(13);
             // Shuffling removes the counting pattern that would repeat every 256 bytes, leaving
             // the 4096-byte distance between blocks as the repeat to find.
             std::shuffle(block.begin(), block.end(), rng);
             std::string s;
             for (int i = 0; i < 16; ++i) s += block;
             return s;
         },
         false},
        {"random block repeated beyond the window",
         [] {
             // The second copy starts 40000 bytes after the first, beyond the 32768 that deflate
             // can reach back, so the repeat is of no use to it. The parts add up to 102400.
             const std::string block = Random(40000, 10);
             return block + block + Random(22400, 11);
         },
         true},
        {"random with short repeats sprinkled",
         [] {
             std::string s = Random(102400, 12);
             const std::string word = s.substr(100, 12);
             // Starting at 1000 leaves the source of the word at 100 untouched. The 203 copies are
             // 500 bytes apart, so each has an earlier one within the window.
             for (size_t i = 1000; i + 12 < s.size(); i += 500) s.replace(i, 12, word);
             return s;
         },
         false},
    };
    return cases;
}

TEST(IncompressibleCheck, PassesOnlyChunksThatDeflateCouldNotShrink) {
    // One object serves all cases, so a verdict that depended on the previous input would show up
    // here.
    CIncompressibleCheck check;
    for (const CCase& c : Cases()) {
        const std::string bytes = c.m_make();
        EXPECT_EQ(
            check.IsIncompressible(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            c.m_bIncompressible)
            << c.m_name;
    }
}

// Against libdeflate at the same level without the check: never more than a tenth of
// a percent larger, stored exactly where the check says so, and plain zlib reads it.
TEST(ChunkCompressor, StoresIncompressibleChunksAndCostsNothingElsewhere) {
    for (int level : {1, 7, 12}) {
        SCOPED_TRACE(level);
        CChunkCompressor compressor(level);
        ASSERT_TRUE(compressor.IsReady());
        libdeflate_compressor* plain = libdeflate_alloc_compressor(level);
        ASSERT_NE(plain, nullptr);
        for (const CCase& c : Cases()) {
            SCOPED_TRACE(c.m_name);
            const std::string bytes = c.m_make();
            const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
            std::vector<uint8_t> out(CChunkCompressor::MaxStream(bytes.size()));
            std::vector<uint8_t> ref(out.size());
            const size_t size = compressor.Compress(in, bytes.size(), out.data(), out.size());
            const size_t refSize =
                libdeflate_zlib_compress(plain, in, bytes.size(), ref.data(), ref.size());
            ASSERT_GT(size, 0u);
            // The allowance is rounded down: a reference of 102000 bytes permits 102 more, one
            // below 1000 permits none. A reference that failed with size 0 fails this line as
            // well.
            EXPECT_LE(size, refSize + refSize / 1000);
            // zlib header, a 5-byte header per stored block of up to 65535 bytes, Adler-32.
            const size_t storedSize = 2 + 5 * ((bytes.size() + 65534) / 65535) + bytes.size() + 4;
            // For 102400 bytes the rounding up gives two blocks, so the expected size is 2 + 10 +
            // 102400 + 4 = 102416.
            if (c.m_bIncompressible) {
                EXPECT_EQ(size, storedSize);
            }
            std::string back(bytes.size(), '\0');
            // Goes in as the room available and comes back as the length written. A stream that
            // holds more than the original therefore does not return Z_OK.
            uLongf backSize = back.size();
            ASSERT_EQ(
                uncompress(reinterpret_cast<Bytef*>(back.data()), &backSize, out.data(), size),
                Z_OK);
            EXPECT_EQ(back, bytes);
        }
        libdeflate_free_compressor(plain);
    }
}

}  // namespace
}  // namespace pack
