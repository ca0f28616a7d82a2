// The release manifest reader over arbitrary bytes. The format has one spelling per
// manifest, so whatever parses must format back to the very bytes read, parse again to
// the same, and find each of its entries by its name in another letter case.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/ReleaseManifest.h"

namespace {

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CReleaseManifest manifest;
    std::string error;
    if (!manifest.Parse(text, &error)) {
        if (error.empty() || !manifest.m_entries.empty() || manifest.m_nRelease != 0) std::abort();
        return 0;
    }
    if (manifest.m_strVer.empty() || manifest.m_strVer.size() > CReleaseManifest::kMaxVer)
        std::abort();
    const std::string formatted = manifest.Format();
    if (formatted != text) std::abort();

    CReleaseManifest again;
    if (!again.Parse(formatted) || again.m_nRelease != manifest.m_nRelease ||
        again.m_strVer != manifest.m_strVer || again.m_nExpires != manifest.m_nExpires ||
        again.m_entries.size() != manifest.m_entries.size() || again.Format() != formatted)
        std::abort();
    for (const CReleaseManifest::Entry& entry : manifest.m_entries) {
        if (entry.name.empty() || entry.sha256.size() != 64 || entry.size > UINT32_MAX)
            std::abort();
        if (again.Find(entry.kind, Upper(entry.name)) == nullptr) std::abort();
    }
    return 0;
}
