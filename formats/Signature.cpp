/*
 * Turns bytes into base64 text and back, and checks Ed25519 signatures whose key and signature
 * arrive as such text. VerifyEd25519 decodes both, checks their lengths and only then hands the
 * raw bytes to OpenSSL. Bad text, a wrong length, an OpenSSL error and a signature that does not
 * match all come out as the same false.
 */
#include "formats/Signature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

struct CKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CMdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::string_view Trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The value 0 to 63 of a base64 digit, or -1 for any other character, "=" included.
int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        // A short last group is filled with zero bytes, and n bytes give n + 1 digits before the
        // "=" signs. The single byte 0x4D makes the group 0x4D0000, so the digits 19 and 16:
        // "TQ==".
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k)
            text += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

// `text` must not view `bytes`, which is cleared before the digits are read. Empty text decodes to
// no bytes and gives true; after a false, `bytes` may hold the groups that came before the bad
// one.
bool DecodeBase64(std::string_view text, std::string& bytes) {
    text = Trimmed(text);
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        uint32_t group = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only as the third or fourth character of the last group; a "="
            // elsewhere goes to Sextet and is refused.
            if (c == '=' && last && k >= 2) {
                ++pad;
                group <<= 6;
                continue;
            }
            const int v = Sextet(c);
            if (v < 0 || pad) return false;  // no digit after padding
            group = (group << 6) | static_cast<uint32_t>(v);
        }
        // The bits beyond the last byte must be zero: every byte string has one text,
        // so a signature or key cannot be written in a second spelling.
        if ((pad == 1 && (group & 0xFF) != 0) || (pad == 2 && (group & 0xFFFF) != 0)) return false;
        // "TQ==" arrives here as 0x4D0000 with two pads and yields the one byte 0x4D; "TR==" would
        // be 0x4D1000 and has just been refused.
        bytes += static_cast<char>(group >> 16);
        if (pad < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
        if (pad < 1) bytes += static_cast<char>(group & 0xFF);
    }
    return true;
}

bool VerifyEd25519(std::string_view publicKeyText, std::string_view message,
                   std::string_view signatureText) {
    std::string key, signature;
    if (!DecodeBase64(publicKeyText, key) || key.size() != kPublicKeyBytes) return false;
    if (!DecodeBase64(signatureText, signature) || signature.size() != kSignatureBytes)
        return false;
    std::unique_ptr<EVP_PKEY, CKeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()), key.size()));
    std::unique_ptr<EVP_MD_CTX, CMdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    // No digest is named because Ed25519 does its own hashing; it also takes the message in one
    // call, not in pieces.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}
