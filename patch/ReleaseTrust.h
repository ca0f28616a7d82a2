#pragma once
// What a launcher built with the publisher's keys takes of a release: a manifest that
// one of the keys signed, that has not expired, is not older than the release already
// installed and belongs to the server list's version; then only files that it
// describes, each with its size and SHA-256. Without keys nothing is checked here and
// the job runs as the publisher's unsigned servers expect.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/ReleaseManifest.h"
#include "formats/SignedManifest.h"

class CReleaseTrust {
public:
    using Kind = CReleaseManifest::Kind;
    using Entry = CReleaseManifest::Entry;

    explicit CReleaseTrust(std::vector<std::string> keys) : m_keys(std::move(keys)) {}

    bool Enabled() const { return !m_keys.empty(); }

    // Whether the file at `path` is signed by the signature text in `signaturePath`.
    bool FileSigned(const std::string& path, const std::string& signaturePath) const;

    // Reads and checks a manifest and its signature; the manifest is kept on success.
    // `installedPath` holds the highest release number installed so far.
    ManifestVerdict TakeManifest(const std::string& manifestPath, const std::string& signaturePath,
                                 const std::string& ver, const std::string& installedPath);
    void Forget() { m_manifest.reset(); }

    // The kept manifest's entry for a file; null when it names none (or none is kept).
    const Entry* Find(Kind kind, const std::string& name) const;
    // Whether the file at `path` has the entry's size and SHA-256.
    static bool FileMatches(const Entry& entry, const std::string& path);

    // Records the kept manifest's release as installed, unless a higher one is.
    bool NoteInstalled(const std::string& installedPath) const;

private:
    std::vector<std::string> m_keys;
    std::optional<CReleaseManifest> m_manifest;
};

// The highest release number installed, from `installedPath`; 0 when none is recorded.
uint64_t ReadInstalledRelease(const std::string& installedPath);
