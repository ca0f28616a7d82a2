// The libdeflate chunk decoder against zlib's uncompress, on one chunk as a package
// holds it: stored length c, stated length o, then the bytes, of which the first c (at
// most what there is) are the stream. Each chunk is decoded twice by both: as it is,
// and with its check value made right for what its deflate data decodes to, so that
// damage inside the Huffman data reaches the verdicts instead of stopping at the
// check value. The run fails when one decoder takes what the other refuses, or when
// both take a chunk and give different bytes. The one exception is libdeflate's known
// laxness (DeflateChunkDecoder.h): a stream it takes and zlib refuses passes only when
// zlib's reason names one of those codes.
#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "formats/DeflateChunkDecoder.h"
#include "formats/ZlibChunkDecoder.h"
#include "platform/os/LittleEndian.h"

namespace {

constexpr size_t kChunkHeader = 8;
// The extraction refuses a chunk that claims more before it decodes anything.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Decoded bytes per try: the bound keeps each run quick.
constexpr size_t kMaxLength = 1u << 20;

// Why zlib refuses a stream, or that it takes it: inflate into exactly `length` bytes,
// as uncompress does (into one byte of its own when `length` is 0, the stream then
// passing with a byte or none).
constexpr const char* kReasons[] = {
    // The codes libdeflate 1.14 takes: more than 286 length or 30 distance codes, a
    // code-length repeat past the last code, length codes 286-287 and distance codes
    // 30-31, the unused half of a one-codeword code, a match with an empty distance
    // code.
    "too many length or distance symbols", "invalid bit length repeat",
    "invalid literal/length code", "invalid distance code",
    // Everything else.
    "incorrect header check", "unknown compression method", "invalid window size",
    "invalid block type", "invalid stored block lengths", "invalid code lengths set",
    "invalid code -- missing end-of-block", "invalid literal/lengths set", "invalid distances set",
    "invalid distance too far back", "incorrect data check"};
constexpr size_t kLaxReasons = 4;
constexpr size_t kOtherDataError = std::size(kReasons), kNeedsDictionary = kOtherDataError + 1,
                 kNoRoomOrInput = kOtherDataError + 2, kShorter = kOtherDataError + 3,
                 kTaken = kOtherDataError + 4, kOutcomes = kOtherDataError + 5;

size_t ZlibReason(const uint8_t* stream, size_t size, size_t length) {
    std::vector<uint8_t> out(length + 1);  // never empty: inflate refuses a null output
    z_stream z{};
    if (inflateInit(&z) != Z_OK) std::abort();
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(length ? length : 1);
    const int rc = inflate(&z, Z_FINISH);
    size_t reason = kOtherDataError;
    if (rc == Z_STREAM_END) {
        reason = z.total_out == length || length == 0 ? kTaken : kShorter;
    } else if (rc == Z_NEED_DICT) {
        reason = kNeedsDictionary;
    } else if (rc == Z_BUF_ERROR) {
        reason = kNoRoomOrInput;
    } else if (rc == Z_DATA_ERROR && z.msg) {
        for (size_t i = 0; i < std::size(kReasons); ++i)
            if (std::strcmp(z.msg, kReasons[i]) == 0) reason = i;
    }
    inflateEnd(&z);
    return reason;
}

// Neither decoder is instrumented: each pair of zlib's reason and libdeflate's verdict
// gets a function of its own, so that an input reaching a new pair counts as new
// coverage and is kept.
volatile size_t g_nMarked;
template <size_t N>
[[gnu::noinline]] void Mark() {
    g_nMarked = N;
}
template <size_t... N>
constexpr std::array<void (*)(), sizeof...(N)> Marks(std::index_sequence<N...>) {
    return {&Mark<N>...};
}
constexpr auto kMarks = Marks(std::make_index_sequence<kOutcomes * 2>{});

void Compare(CDeflateChunkDecoder& libdeflate, const uint8_t* stream, size_t size, size_t length) {
    // One spare byte past the stated length: neither decoder may write it.
    std::vector<uint8_t> a(length + 1, 0xA5), b(length + 1, 0xA5);
    const bool zlibTakes = CZlibChunkDecoder().Decode(stream, size, a.data(), length);
    const bool libdeflateTakes = libdeflate.Decode(stream, size, b.data(), length);
    const size_t reason = ZlibReason(stream, size, length);
    kMarks[reason * 2 + libdeflateTakes]();
    if (a[length] != 0xA5 || b[length] != 0xA5) std::abort();
    if (zlibTakes != (reason == kTaken)) std::abort();  // the reason is uncompress's
    if (zlibTakes && !libdeflateTakes) std::abort();
    if (libdeflateTakes && !zlibTakes && reason >= kLaxReasons) std::abort();
    if (zlibTakes && libdeflateTakes && std::memcmp(a.data(), b.data(), length) != 0) std::abort();
}

// The stream with the check value after its deflate data set to that of the data's
// decoded bytes, and their number; false when the deflate data does not decode.
bool WithRightCheckValue(const uint8_t* stream, size_t size, std::vector<uint8_t>& fixed,
                         size_t& length) {
    static libdeflate_decompressor* raw = libdeflate_alloc_decompressor();
    if (size < 2 + 4) return false;
    std::vector<uint8_t> out(std::min<uint64_t>(kMaxLength, (size - 2) * kMaxDeflateRatio));
    size_t used = 0;
    if (libdeflate_deflate_decompress_ex(raw, stream + 2, size - 2, out.data(), out.size(), &used,
                                         &length) != LIBDEFLATE_SUCCESS ||
        2 + used + 4 > size)
        return false;
    fixed.assign(stream, stream + size);
    const uint32_t adler = libdeflate_adler32(1, out.data(), length);
    for (int i = 0; i < 4; ++i) fixed[2 + used + i] = static_cast<uint8_t>(adler >> (24 - 8 * i));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kChunkHeader) return 0;
    static CDeflateChunkDecoder libdeflate;  // reused, as the extraction reuses its own
    const uint64_t stored = std::min<uint64_t>(os::LoadLe32(data), size - kChunkHeader);
    const uint64_t original = os::LoadLe32(data + 4);
    const uint8_t* stream = data + kChunkHeader;
    if (stored == 0) return 0;  // never decoded: the extraction writes nothing for it
    if (original <= stored * kMaxDeflateRatio && original <= kMaxLength)
        Compare(libdeflate, stream, stored, original);

    std::vector<uint8_t> fixed;
    size_t length = 0;
    if (WithRightCheckValue(stream, stored, fixed, length))
        Compare(libdeflate, fixed.data(), fixed.size(), length);
    return 0;
}
