#include "platform/gui/TextConvert.h"

#include <cerrno>
#include <iconv.h>

#ifndef ORVIX_CODEPAGE
#define ORVIX_CODEPAGE "CP936"
#endif

namespace gui {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// One converter per thread: an iconv descriptor carries shift state and must not be
// shared between threads.
class CIconv {
public:
    CIconv() : m_cd(iconv_open("UTF-8", ORVIX_CODEPAGE)) {}
    ~CIconv() {
        if (Valid()) iconv_close(m_cd);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Without a converter for the code page, ASCII still draws; every other byte is
// replaced, so a misconfigured build shows boxes instead of garbage.
std::string AsciiOnly(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += kReplacement;
    }
    return out;
}

}  // namespace

const char* TextCodePage() { return ORVIX_CODEPAGE; }

std::string ToUtf8(const std::string& text) {
    thread_local CIconv conv;
    if (!conv.Valid()) return AsciiOnly(text);
    iconv(conv.Get(), nullptr, nullptr, nullptr, nullptr);  // initial shift state

    std::string out;
    // A first size that fits most double-byte texts; the loop grows it when it must
    // (a bad byte takes 3 bytes of UTF-8).
    out.resize(text.size() * 2 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    size_t used = 0;
    while (inLeft > 0) {
        if (out.size() - used < 16) out.resize(out.size() * 2);
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        size_t rc = iconv(conv.Get(), &in, &inLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ: a byte that starts no valid character; EINVAL: a character cut off
        // by the end of the text. Either way: one replacement, then the next byte.
        if (out.size() - used < 3) out.resize(out.size() * 2);
        out.replace(used, 3, kReplacement, 3);
        used += 3;
        if (errno == EINVAL) break;
        ++in;
        --inLeft;
        iconv(conv.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

}  // namespace gui
