#pragma once
// Whether a release manifest may be trusted: signed by one of the publisher's keys, not
// expired, not older than the release installed, and for the server list's version.
// The launcher checks every manifest this way; the signing tool's verify command too.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ReleaseManifest.h"

enum class ManifestVerdict { Valid, NotSigned, Malformed, Expired, Rollback, OtherVersion };

struct CManifestCheck {
    std::vector<std::string> keys;  // base64 public keys, any of which may have signed
    int64_t now = 0;                // seconds since the epoch
    uint64_t installedRelease = 0;  // the highest release installed so far (0: none)
    std::string ver;                // the server list's version; empty: any
};

// Parses `manifest` into `out` only once its signature verifies.
ManifestVerdict CheckSignedManifest(std::string_view manifest, std::string_view signature,
                                    const CManifestCheck& check, CReleaseManifest& out);

// A short text for the verdict ("is not signed by the publisher", "has expired", ...).
const char* ManifestVerdictText(ManifestVerdict verdict);

// True when `signature` signs `bytes` by one of `keys`.
bool SignedByAnyOf(const std::vector<std::string>& keys, std::string_view bytes,
                   std::string_view signature);
