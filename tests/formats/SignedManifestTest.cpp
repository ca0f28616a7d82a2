/*
 * Builds small release manifests as text, signs them with the test keys and compares the verdict
 * CheckSignedManifest gives each with the expected one. That verdict also decides what the output
 * may hold: nothing for a text that is not signed, one entry for a valid one. The current time is
 * a constant, so no result depends on the clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/SignedManifest.h"
#include "tests/formats/TestSigner.h"

namespace formats_test {
namespace {

constexpr int64_t kNow = 1800000000;

std::string Manifest(uint64_t release, const std::string& ver, int64_t expires) {
    return "orvix-release 1\nrelease " + std::to_string(release) + "\nver " + ver + "\nexpires " +
           std::to_string(expires) + "\nfile control 3 " + std::string(64, 'c') + " Compress.fix\n";
}

// The launcher's keys: the first is an old one, the second signs.
TEST(SignedManifestTest, VerdictsTable) {
    const CManifestCheck check{{PublicKeyText(kPublic1), PublicKeyText(kPublic2)}, kNow, 5, "1.2"};
    // Expiry one second after kNow still passes; a manifest that expires at kNow itself is already
    // expired.
    const std::string good = Manifest(5, "1.2", kNow + 1);
    // 64 bytes make 88 base64 characters. The 84 kept for the truncated row are 21 whole groups,
    // so they still decode, but to 63 bytes.
    const std::string signature = SignText(kSeed2, good);
    // An empty ver accepts any version, here 9.9.
    CManifestCheck anyVer = check;
    anyVer.ver.clear();
    CManifestCheck newKeyOnly = check;
    // Without the second key, the signature made with kSeed2 matches no key.
    newKeyOnly.keys = {PublicKeyText(kPublic1)};
    // Release 6 is above the installed 5, so the refusal comes from the missing lines and not from
    // a rollback.
    const std::string damaged = "orvix-release 1\nrelease 6\n";
    const struct {
        const char* what;
        std::string manifest, signature;
        const CManifestCheck& check;
        ManifestVerdict verdict;
    } rows[] = {
        {"valid: the release installed, again", good, signature, check, ManifestVerdict::Valid},
        {"valid: a newer release", Manifest(6, "1.2", kNow + 1),
         SignText(kSeed2, Manifest(6, "1.2", kNow + 1)), check, ManifestVerdict::Valid},
        {"valid: any version", Manifest(5, "9.9", kNow + 1),
         SignText(kSeed2, Manifest(5, "9.9", kNow + 1)), anyVer, ManifestVerdict::Valid},
        {"signed by the first key", good, SignText(kSeed1, good), check, ManifestVerdict::Valid},
        {"not signed: a byte changed", Manifest(5, "1.3", kNow + 1), signature, check,
         ManifestVerdict::NotSigned},
        {"not signed: by a key not trusted", good, signature, newKeyOnly,
         ManifestVerdict::NotSigned},
        {"not signed: no signature", good, "", check, ManifestVerdict::NotSigned},
        {"not signed: a truncated signature", good, signature.substr(0, 84), check,
         ManifestVerdict::NotSigned},
        {"not signed and damaged: the signature first", damaged, signature, check,
         ManifestVerdict::NotSigned},
        {"signed but damaged", damaged, SignText(kSeed2, damaged), check,
         ManifestVerdict::Malformed},
        {"expired this second", Manifest(5, "1.2", kNow),
         SignText(kSeed2, Manifest(5, "1.2", kNow)), check, ManifestVerdict::Expired},
        {"rollback", Manifest(4, "1.2", kNow + 1), SignText(kSeed2, Manifest(4, "1.2", kNow + 1)),
         check, ManifestVerdict::Rollback},
        {"other version", Manifest(5, "1.1", kNow + 1),
         SignText(kSeed2, Manifest(5, "1.1", kNow + 1)), check, ManifestVerdict::OtherVersion},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Fresh for each row, so whatever it holds afterwards came from this call.
        CReleaseManifest out;
        EXPECT_EQ(CheckSignedManifest(row.manifest, row.signature, row.check, out), row.verdict);
        // Nothing of a text that is not signed reaches the caller.
        if (row.verdict == ManifestVerdict::NotSigned) {
            EXPECT_EQ(out.m_nRelease, 0u);
            EXPECT_TRUE(out.m_entries.empty());
        }
        if (row.verdict == ManifestVerdict::Valid) {
            EXPECT_EQ(out.m_entries.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace formats_test
