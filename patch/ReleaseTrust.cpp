/*
 * Decides which release files are taken: TakeManifest keeps a manifest once its check says Valid,
 * and Find and NoteInstalled work from the kept one. The recorded release number links one run to
 * the next: NoteInstalled raises it, and the next check reads it.
 */
#include "patch/ReleaseTrust.h"

#include <charconv>
#include <ctime>

#include "formats/Sha256.h"
#include "platform/os/FileSystem.h"

uint64_t ReadInstalledRelease(const std::string& installedPath) {
    std::string text;
    if (!os::ReadFile(installedPath, text)) return 0;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    uint64_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be one number: "12\n" gives 12, while "12a", an empty file or an
    // overflow gives 0, as if nothing were installed.
    return ec == std::errc() && end == text.data() + text.size() ? number : 0;
}

bool CReleaseTrust::FileSigned(const std::string& path, const std::string& signaturePath) const {
    // Both were downloaded under their caps.
    std::string bytes, signature;
    return os::ReadFile(path, bytes) && os::ReadFile(signaturePath, signature) &&
           SignedByAnyOf(m_keys, bytes, signature);
}

ManifestVerdict CReleaseTrust::TakeManifest(const std::string& manifestPath,
                                            const std::string& signaturePath,
                                            const std::string& ver,
                                            const std::string& installedPath) {
    // Dropped first, so that a failed check leaves no earlier manifest for Find to answer from.
    m_manifest.reset();
    std::string text, signature;
    if (!os::ReadFile(manifestPath, text) || !os::ReadFile(signaturePath, signature))
        return ManifestVerdict::NotSigned;
    CManifestCheck check;
    check.keys = m_keys;
    check.now = static_cast<int64_t>(std::time(nullptr));
    check.installedRelease = ReadInstalledRelease(installedPath);
    check.ver = ver;
    CReleaseManifest manifest;
    const ManifestVerdict verdict = CheckSignedManifest(text, signature, check, manifest);
    if (verdict == ManifestVerdict::Valid) m_manifest = std::move(manifest);
    return verdict;
}

const CReleaseTrust::Entry* CReleaseTrust::Find(Kind kind, const std::string& name) const {
    return m_manifest ? m_manifest->Find(kind, name) : nullptr;
}

bool CReleaseTrust::FileMatches(const Entry& entry, const std::string& path) {
    uint64_t size = 0;
    const std::string digest = GetFileSha256(path, &size);
    // An empty digest never matches, not even an entry whose own is empty; the comparison heeds
    // letter case.
    return !digest.empty() && size == entry.size && digest == entry.sha256;
}

bool CReleaseTrust::NoteInstalled(const std::string& installedPath) const {
    if (!m_manifest) return false;
    // An equal or higher number stays, so the record is not lowered here: with 7 recorded, a
    // manifest of release 5 writes nothing and still succeeds.
    if (ReadInstalledRelease(installedPath) >= m_manifest->m_nRelease) return true;
    // Written beside and renamed over: a crash leaves the old number or the new.
    return os::WriteFileAtomic(installedPath, std::to_string(m_manifest->m_nRelease) + "\n");
}
