#pragma once
// SHA-256 (OpenSSL's EVP implementation) and its digest text, 64 lowercase hexadecimal
// digits: what a signed release names each of its files by.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct evp_md_ctx_st;

class CSha256 {
public:
    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    void Update(const void* data, size_t count);
    // The digest text; "" when OpenSSL failed at any step. Starts a new digest.
    std::string FinalHex();
    // Bytes hashed since the last FinalHex.
    uint64_t Bytes() const { return m_nBytes; }

private:
    struct CFree {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, CFree> m_ctx;
    bool m_bFailed = false;
    uint64_t m_nBytes = 0;
};

// The digest text of a regular file's bytes and its size; "" when it cannot be read.
std::string GetFileSha256(const std::string& path, uint64_t* size = nullptr);
