#include "tools/pack/IncompressibleCheck.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pack {
namespace {

constexpr size_t kMinSize = 4096;   // below this the byte counts say too little
constexpr size_t kSample = 8192;    // looked at first: text and structure show at once
constexpr unsigned kFracBits = 16;  // log2 values in 1/65536 bits
constexpr size_t kWindow = 32768;   // deflate's match distance
constexpr size_t kMinRepeat = 8;
constexpr size_t kMaxRepeat = 258;  // deflate's longest match
constexpr unsigned kHashBits = 15;

// log2(x) for x >= 1, in 1/65536 bits, by repeated squaring of the mantissa: exact
// integer steps, so no libm rounding can change a verdict.
uint64_t Log2Fixed(uint64_t x) {
    unsigned whole = 63 - static_cast<unsigned>(__builtin_clzll(x));
    // Mantissa in [1, 2) as Q30, so that its square fits in 64 bits.
    uint64_t m = whole >= 30 ? x >> (whole - 30) : x << (30 - whole);
    uint64_t result = static_cast<uint64_t>(whole) << kFracBits;
    for (unsigned bit = kFracBits; bit-- > 0;) {
        m = (m * m) >> 30;
        if (m >= (uint64_t{2} << 30)) {
            m >>= 1;
            result |= uint64_t{1} << bit;
        }
    }
    return result;
}

// Whether coding each byte by its frequency alone would save at most `permille`
// thousandths of 8 bits a byte.
bool SpreadEvenly(const std::array<uint32_t, 256>& counts, size_t total, unsigned permille) {
    const uint64_t logTotal = Log2Fixed(total);
    uint64_t bits = 0;  // in 1/65536 bits
    for (uint32_t count : counts)
        if (count) bits += count * (logTotal - Log2Fixed(count));
    const uint64_t raw = uint64_t{8} * total << kFracBits;
    return bits * 1000 >= raw * (1000 - permille);
}

void Count(const uint8_t* data, size_t size, std::array<uint32_t, 256>& counts) {
    // Four tables, so that runs of one byte value do not wait on one counter.
    std::array<std::array<uint32_t, 256>, 4> part{};
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++part[0][data[i]];
        ++part[1][data[i + 1]];
        ++part[2][data[i + 2]];
        ++part[3][data[i + 3]];
    }
    for (; i < size; ++i) ++part[0][data[i]];
    for (int b = 0; b < 256; ++b) counts[b] += part[0][b] + part[1][b] + part[2][b] + part[3][b];
}

}  // namespace

bool CIncompressibleCheck::IsIncompressible(const uint8_t* data, size_t size) {
    if (size < kMinSize) return false;
    std::array<uint32_t, 256> counts{};
    const size_t sample = std::min(size, kSample);
    Count(data, sample, counts);
    // A loose bound on the sample alone: most compressible chunks stop here.
    if (!SpreadEvenly(counts, sample, 60)) return false;
    Count(data + sample, size - sample, counts);
    return SpreadEvenly(counts, size, 1) && RepeatsLittle(data, size);
}

// Finds repeats of 8 bytes and more within the window by a hash of every position's
// next 8 bytes; the chunk passes when they cover under 1/1024 of it.
bool CIncompressibleCheck::RepeatsLittle(const uint8_t* data, size_t size) {
    m_lastSeen.assign(size_t{1} << kHashBits, 0);
    size_t covered = 0;
    const size_t limit = size / 1024;
    for (size_t pos = 1; pos + kMinRepeat <= size;) {
        uint64_t here;
        std::memcpy(&here, data + pos, sizeof here);
        const size_t slot = static_cast<size_t>((here * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
        const size_t seen = m_lastSeen[slot];
        m_lastSeen[slot] = static_cast<uint32_t>(pos);
        uint64_t before;
        std::memcpy(&before, data + seen, sizeof before);
        // Unset slots hold 0: a match there is a real repeat of the chunk's start.
        if (__builtin_expect(before == here, 0) && pos - seen <= kWindow) {
            size_t length = kMinRepeat;
            while (pos + length < size && length < kMaxRepeat &&
                   data[seen + length] == data[pos + length])
                ++length;
            covered += length;
            if (covered > limit) return false;
            pos += length;
            continue;
        }
        ++pos;
    }
    return true;
}

}  // namespace pack
