/*
 * Turns arbitrary bytes into valid UTF-8 text and back. EncodeJsonText walks the input sequence by
 * sequence and copies what Utf8SequenceLength accepts; DecodeJsonText looks only at percent signs,
 * so it also takes lower-case digits and escapes that were not needed.
 */
#include "tools/pack/JsonText.h"

#include <cstdint>

namespace pack {
namespace {

bool IsContinuation(uint8_t c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at the start of `s` (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0.
size_t Utf8SequenceLength(std::string_view s) {
    auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    uint8_t c = at(0);
    if (c < 0x80) return 1;
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        // ED 9F BF is U+D7FF, the last value before the surrogates; ED A0 80 would be U+D800.
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as malformed, and the reads below stay in
    // bounds.
    if (s.size() < length) return 0;
    if (at(1) < low || at(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!IsContinuation(at(i))) return 0;
    return length;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string EncodeJsonText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        size_t n = bytes[0] == '%' ? 0 : Utf8SequenceLength(bytes);
        if (n == 0) {
            uint8_t c = static_cast<uint8_t>(bytes[0]);
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
            // Only the one bad byte is consumed, so a good byte after it survives: E2 41 becomes
            // "%E2A".
            n = 1;
        } else {
            out.append(bytes.substr(0, n));
        }
        bytes.remove_prefix(n);
    }
    return out;
}

bool DecodeJsonText(std::string_view text, std::string& bytes) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        int hi = HexValue(text[i + 1]);
        int lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
    }
    // Assigned only on success, so a failed decode leaves the caller's string as it was.
    bytes = std::move(out);
    return true;
}

}  // namespace pack
