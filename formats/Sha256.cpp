/*
 * Hashes bytes fed in pieces through one OpenSSL context and gives the digest as hexadecimal text.
 * A failed step sets a flag that turns later updates into no-ops, so the failure shows up once, as
 * an empty text from FinalHex. GetFileSha256 runs a whole file through the same steps in blocks.
 */
#include "formats/Sha256.h"

#include <openssl/evp.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/MD5.h"
#include "platform/os/ScopedFd.h"

void CSha256::CFree::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

CSha256::CSha256() : m_ctx(EVP_MD_CTX_new()) {
    m_bFailed = !m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1;
}

CSha256::~CSha256() = default;

void CSha256::Update(const void* data, size_t count) {
    if (m_bFailed || count == 0) return;
    m_bFailed = EVP_DigestUpdate(m_ctx.get(), data, count) != 1;
    m_nBytes += count;
}

std::string CSha256::FinalHex() {
    static constexpr char kHex[] = "0123456789abcdef";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = !m_bFailed && EVP_DigestFinal_ex(m_ctx.get(), digest, &length) == 1 &&
                    length == 32;
    // Count and context are reset even after a failure, so the object can take the next input;
    // without a context it stays failed.
    m_nBytes = 0;
    m_bFailed = !m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1;
    if (!ok) return "";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        // High half first: 0xA7 becomes "a7".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

std::string GetFileSha256(const std::string& path, uint64_t* size) {
    // Opened as the digests open files: a FIFO or device is never waited on.
    os::CScopedFd fd(OpenForDigest(path));
    struct stat st;
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    CSha256 sha;
    static thread_local char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "";
        if (n == 0) break;
        sha.Update(buffer, static_cast<size_t>(n));
    }
    // Taken before FinalHex, which sets the count to 0. The earlier returns leave `*size`
    // untouched.
    if (size) *size = sha.Bytes();
    return sha.FinalHex();
}
