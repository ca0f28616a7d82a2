// The two chunk decoders on one table of streams: what encoders write, the damage the
// extraction must refuse, and the hand-made codes on which libdeflate is known to be
// laxer than zlib. Where both take a stream they give the same bytes.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "formats/DeflateChunkDecoder.h"
#include "formats/ZlibChunkDecoder.h"
#include "tests/formats/PackageFixture.h"

namespace {

using testing_support::Chunk;
using testing_support::DictionaryStream;

// Deflate's bit order: values least significant bit first, Huffman codes most
// significant bit first.
class CBits {
public:
    // Used for header fields and extra bits: Put(2, 2) emits 0 then 1, while Code(2, 2) emits 1
    // then 0. Mixing the two up would give a different stream.
    CBits& Put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) Bit(value >> i & 1);
        return *this;
    }
    CBits& Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Bit(code >> i & 1);
        return *this;
    }
    // A literal/length symbol of the fixed code.
    CBits& Fixed(uint32_t symbol) {
        // Each range of symbols has its own first code and width. 'a' (97) becomes 0x91 in 8 bits,
        // 257 becomes 1 in 7 bits. Symbols 286 and 287 can be written too, which one of the rows
        // needs.
        if (symbol < 144) return Code(0x30 + symbol, 8);
        if (symbol < 256) return Code(0x190 + symbol - 144, 9);
        if (symbol < 280) return Code(symbol - 256, 7);
        return Code(0xC0 + symbol - 280, 8);
    }
    // A dynamic block's header. Its code-length code gives the lengths 0-15 four bits
    // each; `lengths` are the literal/length then the distance code lengths.
    CBits& Dynamic(uint32_t literalCodes, uint32_t distanceCodes,
                   const std::vector<uint8_t>& lengths) {
        // Marks a final block of dynamic type. The counts are stored less their minimum, so 258
        // literal/length codes are written as 1 and one distance code as 0; the 15 stands for all
        // 19 code-length codes.
        Put(1, 1).Put(2, 2).Put(literalCodes - 257, 5).Put(distanceCodes - 1, 5).Put(15, 4);
        static const int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
        // Sixteen codes of four bits fill the code exactly, so the code for length n is n itself.
        // That is why the next loop can pass the length straight to Code. Symbols 16 to 18, the
        // repeats, get no code, so lengths are spelled out one by one.
        for (int symbol : kOrder) Put(symbol < 16 ? 4 : 0, 3);
        for (uint8_t length : lengths) Code(length, 4);
        return *this;
    }
    std::string Bytes() const { return m_bytes; }

private:
    void Bit(uint32_t bit) {
        // A new zero byte is begun at each byte boundary, so the unused high bits of the last byte
        // stay zero. Bytes() is thus also padded to a whole byte, as a stored block needs after
        // its header bits.
        if (m_nBits % 8 == 0) m_bytes.push_back('\0');
        m_bytes.back() = static_cast<char>(m_bytes.back() | bit << (m_nBits % 8));
        ++m_nBits;
    }
    std::string m_bytes;
    size_t m_nBits = 0;
};

// Deflate data in a zlib wrapper whose check value is that of `decoded`.
std::string Zlib(const std::string& deflate, const std::string& decoded) {
    // The check value fits the bytes the row expects, so a hand-made stream is judged on its codes
    // and not refused for its checksum.
    uint32_t adler = static_cast<uint32_t>(adler32(
        1, reinterpret_cast<const Bytef*>(decoded.data()), static_cast<uInt>(decoded.size())));
    std::string out = "\x78\x9c" + deflate;
    // The check value goes high byte first, unlike the fields inside the deflate data.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(adler >> shift));
    return out;
}

std::string Stream(const std::string& data, int level) {
    // The decoders take the bare zlib stream, so the first 8 bytes of what Chunk returns are left
    // out.
    return Chunk(data, level).substr(8);
}

// Literal/length code lengths for 'a' (1 bit), end of block and length 3 (2 bits each),
// as `count` codes.
std::vector<uint8_t> LiteralA(size_t count = 258) {
    // `count` must be at least 258, since index 257 is written. The lengths 1, 2 and 2 fill the
    // code exactly (1/2 + 1/4 + 1/4), so the literal/length code is itself valid and a verdict
    // does not hinge on it.
    std::vector<uint8_t> lengths(count, 0);
    lengths['a'] = 1;
    lengths[256] = 2;
    lengths[257] = 2;
    return lengths;
}
// Codes are handed out by length, then by symbol: 'a' gets 0, end of block 10 and length 3 gets 11
// in binary.
constexpr uint32_t kCodeA = 0, kEnd = 2, kLength3 = 3;  // their codes, 1, 2 and 2 bits

// Dynamic wants the literal/length and distance code lengths as one run, in that order.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Text(size_t size) {
    std::string out;
    while (out.size() < size) out += "chunk " + std::to_string(out.size() % 977) + " of a file; ";
    // The loop may overshoot by part of a phrase; this cuts to the exact size. The same size
    // always gives the same text.
    out.resize(size);
    return out;
}

struct Row {
    const char* name;
    std::string stream;
    size_t length;         // the chunk's stated length
    bool zlibTakes;        // uncompress's verdict
    bool libdeflateTakes;  // differs only on the known lax codes
    std::string decoded;   // when taken
};

// Most rows change one thing in a stream that is otherwise good, so that a refusal has one cause.
// `good` serves as the base for the damaged ones.
std::vector<Row> Rows() {
    const std::string text = Text(60000);
    const std::string good = Stream(text, 6);
    std::vector<Row> rows;
    for (int level : {0, 1, 6, 9}) {
        rows.push_back({"written at a level", Stream(text, level), text.size(), true, true, text});
    }
    rows.push_back({"empty data", Stream("", 6), 0, true, true, ""});
    // uncompress, given no room, decodes into a byte of its own.
    rows.push_back({"stated length 0, one byte", Stream("x", 6), 0, true, true, ""});
    rows.push_back({"stated length 0, two bytes", Stream("xy", 6), 0, false, false, ""});
    // The stated length must be met exactly: a stream that gives one byte more or one byte fewer
    // is refused.
    rows.push_back({"stated length one short", good, text.size() - 1, false, false, ""});
    rows.push_back({"stated length one long", good, text.size() + 1, false, false, ""});
    std::string badCheck = good;
    // The last byte belongs to the check value, so the data still decodes in full and the
    // comparison at the end must catch the change.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    rows.push_back({"check value wrong", badCheck, text.size(), false, false, ""});
    rows.push_back(
        {"check value cut off", good.substr(0, good.size() - 2), text.size(), false, false, ""});
    rows.push_back(
        {"stream cut in half", good.substr(0, good.size() / 2), text.size(), false, false, ""});
    rows.push_back({"preset dictionary", DictionaryStream(text), text.size(), false, false, ""});
    rows.push_back({"bytes after the stream", good + "after", text.size(), true, true, text});
    // The two header bytes, read as one big-endian number, must divide by 31. 0x789C does and
    // 0x789D leaves 1. The next two rows use 0x8898 and 0x7994, which do divide, so they are
    // refused for the window and the method.
    rows.push_back(
        {"header check bits wrong", "\x78\x9d" + good.substr(2), text.size(), false, false, ""});
    rows.push_back(
        {"window over 32 KiB", "\x88\x98" + good.substr(2), text.size(), false, false, ""});
    rows.push_back(
        {"method other than deflate", "\x79\x94" + good.substr(2), text.size(), false, false, ""});
    rows.push_back({"reserved block type", Zlib(CBits().Put(1, 1).Put(3, 2).Put(0, 16).Bytes(), ""),
                    0, false, false, ""});
    // A stored length is followed by its complement. Length 1 would need FE FF, and here the two
    // bytes are swapped. The explicit size 4 keeps the zero byte, which would otherwise end the
    // string.
    rows.push_back(
        {"stored lengths disagree",
         Zlib(CBits().Put(1, 1).Put(0, 2).Bytes() + std::string("\x01\x00\xff\xfe", 4) + "x", "x"),
         1, false, false, ""});
    // The block opens with a match of length 3 at distance 1, when nothing has been written yet to
    // copy from.
    rows.push_back(
        {"distance before the start",
         Zlib(CBits().Put(1, 1).Put(1, 2).Fixed(257).Code(0, 5).Fixed(256).Bytes(), "aaa"), 3,
         false, false, ""});
    // The accepted twin of the length code 286 row: one 'a', then 258 copies of it at distance 1,
    // make 259 bytes.
    rows.push_back(
        {"fixed code, length 258",
         Zlib(CBits().Put(1, 1).Put(1, 2).Fixed('a').Fixed(285).Code(0, 5).Fixed(256).Bytes(),
              std::string(259, 'a')),
         259, true, true, std::string(259, 'a')});

    // libdeflate 1.14 takes these; zlib refuses them.
    const std::string a259(259, 'a');
    rows.push_back(
        {"fixed code, length code 286",
         Zlib(CBits().Put(1, 1).Put(1, 2).Fixed('a').Fixed(286).Code(0, 5).Fixed(256).Bytes(),
              a259),
         259, false, true, a259});
    const std::string before = Text(30000);
    // The expected match is 3 bytes from 24577 back, which is why 30000 bytes come first. They
    // travel in a stored block whose length bytes 30 75 are 0x7530 = 30000, followed by the
    // complement CF 8A.
    const std::string far = before + before.substr(before.size() - 24577, 3);
    rows.push_back(
        {"fixed code, distance code 30",
         Zlib(CBits().Put(0, 3).Bytes() + std::string("\x30\x75\xcf\x8a", 4) + before +
                  CBits().Put(1, 1).Put(1, 2).Fixed(257).Code(30, 5).Put(0, 13).Fixed(256).Bytes(),
              far),
         far.size(), false, true, far});
    rows.push_back({"288 literal/length codes",
                    Zlib(CBits()
                             .Dynamic(288, 1, Join(LiteralA(288), {1}))
                             .Code(kCodeA, 1)
                             .Code(kEnd, 2)
                             .Bytes(),
                         "a"),
                    1, false, true, "a"});
    // A single distance code of one bit uses the codeword 0 and leaves 1 without a meaning. This
    // row sends the 1, the next row the 0; nothing else differs, so the verdicts part on that bit.
    rows.push_back({"one-codeword distance code, its unused half",
                    Zlib(CBits()
                             .Dynamic(258, 1, Join(LiteralA(), {1}))
                             .Code(kCodeA, 1)
                             .Code(kLength3, 2)
                             .Put(1, 1)
                             .Code(kEnd, 2)
                             .Bytes(),
                         "aaaa"),
                    4, false, true, "aaaa"});
    rows.push_back({"one-codeword distance code, its codeword",
                    Zlib(CBits()
                             .Dynamic(258, 1, Join(LiteralA(), {1}))
                             .Code(kCodeA, 1)
                             .Code(kLength3, 2)
                             .Put(0, 1)
                             .Code(kEnd, 2)
                             .Bytes(),
                         "aaaa"),
                    4, true, true, "aaaa"});
    // The one distance code has length 0, so there is no codeword at all, yet the stream holds a
    // match and one bit in the place of its distance.
    rows.push_back({"match with an empty distance code",
                    Zlib(CBits()
                             .Dynamic(258, 1, Join(LiteralA(), {0}))
                             .Code(kCodeA, 1)
                             .Code(kLength3, 2)
                             .Put(0, 1)
                             .Code(kEnd, 2)
                             .Bytes(),
                         "aaaa"),
                    4, false, true, "aaaa"});
    return rows;
}

TEST(ChunkDecoder, BothDecodersGiveTheSameVerdictAndBytes) {
    // One decoder of each kind serves all the rows, so a refused stream must not spoil the
    // decoding of the next.
    CDeflateChunkDecoder libdeflate;
    CZlibChunkDecoder zlib;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        const auto* stream = reinterpret_cast<const uint8_t*>(row.stream.data());
        // One spare byte past the stated length: a decoder must not write it.
        std::vector<uint8_t> a(row.length + 1, 0xEE), b(row.length + 1, 0xEE);
        EXPECT_EQ(zlib.Decode(stream, row.stream.size(), a.data(), row.length), row.zlibTakes);
        EXPECT_EQ(libdeflate.Decode(stream, row.stream.size(), b.data(), row.length),
                  row.libdeflateTakes);
        // Checked for refused streams as well. With a stated length of 0 the spare byte is the
        // whole buffer, so even the accepted one-byte stream must leave it alone.
        EXPECT_EQ(a.back(), 0xEE);
        EXPECT_EQ(b.back(), 0xEE);
        // The output is compared when the stream is taken; after a refusal its content is left
        // open. The end() - 1 leaves out the spare byte.
        if (row.zlibTakes) {
            EXPECT_EQ(std::string(a.begin(), a.end() - 1), row.decoded);
        }
        if (row.libdeflateTakes) {
            EXPECT_EQ(std::string(b.begin(), b.end() - 1), row.decoded);
        }
    }
}

}  // namespace
