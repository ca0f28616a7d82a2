/*
 * Turns hex test keys into the base64 texts the verifier takes, and signs messages with OpenSSL.
 * Ed25519 signatures are deterministic, so the same seed and message give the same text on every
 * run.
 */
#include "tests/formats/TestSigner.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "formats/Signature.h"

namespace formats_test {
namespace {

struct CKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CMdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::string FromHex(std::string_view hex) {
    std::string bytes;
    // Takes two digits a step: "d75a" gives the bytes d7 and 5a. Writing i + 1 keeps the empty
    // text from wrapping below zero.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

std::string PublicKeyText(std::string_view publicHex) {
    return EncodeBase64(FromHex(publicHex));
}

std::string SignText(std::string_view seedHex, std::string_view message) {
    const std::string seed = FromHex(seedHex);
    std::unique_ptr<EVP_PKEY, CKeyFree> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, Bytes(seed), seed.size()));
    std::unique_ptr<EVP_MD_CTX, CMdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned char signature[64];
    // Goes in as the buffer's capacity and comes back as the signature's length.
    size_t length = sizeof signature;
    // The digest argument stays null because Ed25519 does its own hashing and takes the message in
    // one call.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &length, Bytes(message), message.size()) != 1)
        throw std::runtime_error("the test signature could not be made");
    return EncodeBase64(std::string_view(reinterpret_cast<const char*>(signature), length));
}

}  // namespace formats_test
