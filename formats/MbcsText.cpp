/*
 * Compares, capitalises and hashes text that mixes single bytes with two-byte characters, changing
 * the case of ASCII letters only where they stand alone. The functions share one rule for finding
 * pairs, so text that MbsUpperEqual accepts also hashes alike from the same start value.
 */
#include "formats/MbcsText.h"

#include "platform/os/NoCase.h"

namespace {

bool IsLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

}  // namespace

bool MbsEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // A second byte can look like a letter: 81 41 and 81 61 are different characters, so pairs
        // must match exactly. A lead byte at the very end has no partner and is compared as a
        // single byte.
        if (IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (os::AsciiLower(a[i]) != os::AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string MbsUpper(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < out.size())
            ++i;
        else
            out[i] = os::AsciiUpper(out[i]);
    }
    return out;
}

namespace {

// Walks a text as MbsUpper does and gives each of its bytes as MbsUpper makes it.
class CUpperBytes {
public:
    explicit CUpperBytes(std::string_view text) : m_text(text) {}
    // Call with i rising from 0 without gaps, as m_bTrail carries over from the previous byte.
    char At(size_t i) {
        const char c = m_text[i];
        if (m_bTrail) {
            m_bTrail = false;
            return c;
        }
        if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < m_text.size()) {
            m_bTrail = true;
            return c;
        }
        return os::AsciiUpper(c);
    }

private:
    std::string_view m_text;
    bool m_bTrail = false;
};

}  // namespace

bool MbsUpperEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    CUpperBytes x(a), y(b);
    for (size_t i = 0; i < a.size(); ++i)
        if (x.At(i) != y.At(i)) return false;
    return true;
}

uint64_t MbsUpperHash(std::string_view text, uint64_t hash) {
    CUpperBytes bytes(text);
    for (size_t i = 0; i < text.size(); ++i) {
        // The FNV-1a step; passing an earlier result as `hash` chains several texts into one
        // value.
        hash ^= static_cast<unsigned char>(bytes.At(i));
        hash *= 1099511628211ull;
    }
    return hash;
}
