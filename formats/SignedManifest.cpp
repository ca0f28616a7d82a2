/*
 * Puts a manifest through its checks in a fixed order, and the first one that fails decides the
 * verdict. The signature is checked over the same bytes that are parsed afterwards. The later
 * checks read `out`, so Expired, Rollback and OtherVersion leave the parsed manifest in it.
 */
#include "formats/SignedManifest.h"

#include "formats/Signature.h"

bool SignedByAnyOf(const std::vector<std::string>& keys, std::string_view bytes,
                   std::string_view signature) {
    // A key that does not decode counts as no match and the next is tried; an empty list accepts
    // nothing.
    for (const std::string& key : keys)
        if (VerifyEd25519(key, bytes, signature)) return true;
    return false;
}

ManifestVerdict CheckSignedManifest(std::string_view manifest, std::string_view signature,
                                    const CManifestCheck& check, CReleaseManifest& out) {
    // Nothing of an unsigned text is read, not even its header.
    if (!SignedByAnyOf(check.keys, manifest, signature)) return ManifestVerdict::NotSigned;
    if (!out.Parse(manifest)) return ManifestVerdict::Malformed;
    if (out.m_nExpires <= check.now) return ManifestVerdict::Expired;
    // The same release passes: with 7 installed, 6 is a rollback and 7 is not.
    if (out.m_nRelease < check.installedRelease) return ManifestVerdict::Rollback;
    if (!check.ver.empty() && out.m_strVer != check.ver) return ManifestVerdict::OtherVersion;
    return ManifestVerdict::Valid;
}

const char* ManifestVerdictText(ManifestVerdict verdict) {
    switch (verdict) {
        case ManifestVerdict::Valid: return "is valid";
        case ManifestVerdict::NotSigned: return "is not signed by the publisher";
        case ManifestVerdict::Malformed: return "is damaged";
        case ManifestVerdict::Expired: return "has expired";
        case ManifestVerdict::Rollback: return "is older than the release installed";
        case ManifestVerdict::OtherVersion: return "belongs to another version";
    }
    return "";
}
