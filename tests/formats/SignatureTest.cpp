#include <gtest/gtest.h>

#include <string>

#include "formats/Signature.h"
#include "tests/formats/TestSigner.h"

namespace formats_test {
namespace {

TEST(Base64Test, Rfc4648VectorsAndEveryLengthRoundTrip) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, text] : vectors) {
        SCOPED_TRACE(text);
        EXPECT_EQ(EncodeBase64(bytes), text);
        std::string decoded = "stale";
        ASSERT_TRUE(DecodeBase64(text, decoded));
        EXPECT_EQ(decoded, bytes);
    }
    // Every byte value, and lengths on both sides of each group edge.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (size_t n = 0; n <= all.size(); n += (n < 70 ? 1 : 37)) {
        std::string decoded;
        ASSERT_TRUE(DecodeBase64(EncodeBase64(all.substr(0, n)), decoded)) << n;
        EXPECT_EQ(decoded, all.substr(0, n));
    }
    std::string trimmed;
    EXPECT_TRUE(DecodeBase64(" \tZm9v\r\n", trimmed));
    EXPECT_EQ(trimmed, "foo");
}

TEST(Base64Test, RefusesAllButWholeCanonicalGroups) {
    const char* rows[] = {
        "Zg",        // not a whole group
        "Zg=",       // nor this
        "Z===",      // padding for more than two digits
        "=Zg=",      // padding first
        "Zg=a",      // a digit after padding
        "Zg==Zm9v",  // padding before the last group
        "Zm 9v",     // white space inside
        "Zm9-",      // the URL-safe alphabet
        "Zm9_",
        "Zm9\x01",  // a control byte
        "Zh==",     // bits beyond the last byte: "Zg==" is the one spelling of "f"
        "Zm9=",     // likewise for "fo" ("Zm8=")
    };
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        std::string bytes;
        EXPECT_FALSE(DecodeBase64(text, bytes));
    }
}

// RFC 8032, section 7.1, test 1: the empty message.
constexpr const char* kSignature1 =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701c"
    "f9b46bd25bf5f0595bbe24655141438e7a100b";

TEST(Ed25519Test, Rfc8032VectorAndWhatItRefuses) {
    const std::string key = PublicKeyText(kPublic1);
    const std::string raw = FromHex(kSignature1);
    const std::string signature = EncodeBase64(raw);
    EXPECT_TRUE(VerifyEd25519(key, "", signature));
    // The test signer makes the same bytes: the fixtures elsewhere rest on it.
    EXPECT_EQ(SignText(kSeed1, ""), signature);

    std::string flipped = raw;
    flipped[10] = static_cast<char>(flipped[10] ^ 0x01);
    std::string flippedKey = FromHex(kPublic1);
    flippedKey[0] = static_cast<char>(flippedKey[0] ^ 0x80);
    const struct {
        const char* what;
        std::string key, message, signature;
    } refused[] = {
        {"a flipped signature byte", key, "", EncodeBase64(flipped)},
        {"another message", key, "x", signature},
        {"another key", PublicKeyText(kPublic2), "", signature},
        {"a flipped key byte", EncodeBase64(flippedKey), "", signature},
        {"a truncated signature", key, "", EncodeBase64(raw.substr(0, 63))},
        {"a signature with a byte more", key, "", EncodeBase64(raw + '\0')},
        {"a key of 31 bytes", EncodeBase64(FromHex(kPublic1).substr(0, 31)), "", signature},
        {"a signature that is no base64", key, "", signature.substr(0, 80) + "!!!!"},
        {"no key", "", "", signature},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(VerifyEd25519(row.key, row.message, row.signature));
    }
}

}  // namespace
}  // namespace formats_test
