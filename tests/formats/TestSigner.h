#pragma once
// Signatures for the tests of the signed formats, made with OpenSSL from a raw Ed25519
// seed (RFC 8032's test keys), so that fixtures are the same on every run.

#include <string>
#include <string_view>

namespace formats_test {

// RFC 8032, section 7.1, tests 1 and 2: secret seeds and their public keys (hex).
inline constexpr const char* kSeed1 =
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline constexpr const char* kPublic1 =
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
inline constexpr const char* kSeed2 =
    "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
inline constexpr const char* kPublic2 =
    "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

std::string FromHex(std::string_view hex);
// The base64 text of the public key given in hex.
std::string PublicKeyText(std::string_view publicHex);
// The base64 signature of `message` by the key of `seedHex`.
std::string SignText(std::string_view seedHex, std::string_view message);

}  // namespace formats_test
