#include "patch/ReleaseTrust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "formats/Sha256.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ScopedFd.h"
#include "platform/os/WriteAll.h"

namespace {

constexpr uint64_t kMaxSignatureBytes = 1024;

// The whole of a regular file of at most `maxBytes`; false otherwise.
bool ReadCapped(const std::string& path, uint64_t maxBytes, std::string& text) {
    text.clear();
    os::CScopedFd fd(::open(os::FsPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > maxBytes)
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (text.size() + static_cast<size_t>(n) > maxBytes) return false;
        text.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

uint64_t ReadInstalledRelease(const std::string& installedPath) {
    std::string text;
    if (!ReadCapped(installedPath, 64, text)) return 0;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    uint64_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return ec == std::errc() && end == text.data() + text.size() ? number : 0;
}

bool CReleaseTrust::FileSigned(const std::string& path, const std::string& signaturePath,
                               uint64_t maxBytes) const {
    std::string bytes, signature;
    return ReadCapped(path, maxBytes, bytes) &&
           ReadCapped(signaturePath, kMaxSignatureBytes, signature) &&
           SignedByAnyOf(m_keys, bytes, signature);
}

ManifestVerdict CReleaseTrust::TakeManifest(const std::string& manifestPath,
                                            const std::string& signaturePath,
                                            const std::string& ver,
                                            const std::string& installedPath) {
    m_manifest.reset();
    std::string text, signature;
    if (!ReadCapped(manifestPath, CReleaseManifest::kMaxBytes, text) ||
        !ReadCapped(signaturePath, kMaxSignatureBytes, signature))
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
    return !digest.empty() && size == entry.size && digest == entry.sha256;
}

bool CReleaseTrust::NoteInstalled(const std::string& installedPath) const {
    if (!m_manifest) return false;
    if (ReadInstalledRelease(installedPath) >= m_manifest->m_nRelease) return true;
    // Written beside and renamed over: a crash leaves the old number or the new.
    const std::string temp = installedPath + ".new";
    const std::string text = std::to_string(m_manifest->m_nRelease) + "\n";
    {
        os::CScopedFd fd(::open(os::FsPath(temp).c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!fd.IsOpen() || !os::WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0) {
            os::DeleteFile(temp);
            return false;
        }
    }
    if (std::rename(os::FsPath(temp).c_str(), os::FsPath(installedPath).c_str()) != 0) {
        os::DeleteFile(temp);
        return false;
    }
    return true;
}
