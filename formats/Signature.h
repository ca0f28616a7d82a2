#pragma once
// The publisher's signatures: Ed25519 (OpenSSL's EVP implementation) over the exact
// bytes of a signed file, with keys and signatures written as base64 text (RFC 4648,
// padded). A public key is its 32 raw bytes, a signature its 64.

#include <string>
#include <string_view>

std::string EncodeBase64(std::string_view bytes);
// False for anything but whole base64 groups in their one canonical spelling (the bits
// after the last byte zero); white space around the text is ignored.
bool DecodeBase64(std::string_view text, std::string& bytes);

// True when `signatureText` is a signature of `message` by the key `publicKeyText`.
bool VerifyEd25519(std::string_view publicKeyText, std::string_view message,
                   std::string_view signatureText);
