#pragma once
// The publisher's private Ed25519 key (OpenSSL's EVP implementation), kept in a PEM
// file (PKCS#8, unencrypted) that only its owner may read: made by keygen, used by
// sign. Nothing else in the system holds a private key; launchers get the public one,
// as base64 text of its 32 raw bytes (Signature.h).

#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace pack {

class CSigningKey {
public:
    CSigningKey();
    ~CSigningKey();
    CSigningKey(const CSigningKey&) = delete;
    CSigningKey& operator=(const CSigningKey&) = delete;

    // A new random key.
    bool Generate(std::string& error);
    // Writes the key to a new file `path`, mode 0600 from its creation on; an existing
    // file (or link) is never replaced. On failure nothing is left at `path`.
    bool WriteNewFile(const std::string& path, std::string& error) const;
    // Reads the key from `path`. A file that group or others may read or write is
    // refused before its contents are read: such a key may no longer be secret.
    bool Load(const std::string& path, std::string& error);

    // The public key as base64 text; "" without a key.
    std::string PublicKeyText() const;
    // The base64 signature of `message`'s exact bytes; "" when signing failed.
    std::string Sign(std::string_view message) const;

private:
    struct CFree {
        void operator()(evp_pkey_st* key) const;
    };
    std::unique_ptr<evp_pkey_st, CFree> m_key;
};

}  // namespace pack
