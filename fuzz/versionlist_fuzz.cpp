// The digest list reader over arbitrary bytes, checked against a plain scan of the
// text from its start (a C line reader with a 1024-byte buffer, pairs of lines, the
// first empty path line ending the list): the lookup must give the scan's answer for
// every path the list holds and for one it does not.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/VersionList.h"

namespace {

std::vector<std::string> CLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string line(text.substr(pos, end - pos));
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r' &&
            line.size() <= CVersionList::kMaxLine + 1)
            line.pop_back();
        if (line.size() > CVersionList::kMaxLine) line.resize(CVersionList::kMaxLine);
        line.resize(std::string(line.c_str()).size());  // a NUL ends a C line
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

// The digest line of the first pair with this path line, scanning as the format does.
std::optional<std::string> Scan(const std::vector<std::string>& lines, const std::string& path) {
    for (size_t i = 0; i < lines.size() && !lines[i].empty(); i += 2) {
        if (lines[i] == path) return i + 1 < lines.size() ? lines[i + 1] : std::string();
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CVersionList list;
    if (!list.Parse(text)) return 0;  // only a list beyond the cap is refused
    std::vector<std::string> lines = CLines(text);

    std::vector<std::string> probes = {"\\data\\a.dat", ""};
    for (const auto& pair : list.Pairs()) {
        if (pair.m_strPath.empty() || pair.m_strPath.size() > CVersionList::kMaxLine ||
            pair.m_strDigest.size() > CVersionList::kMaxLine ||
            pair.m_strPath.find('\n') != std::string::npos)
            std::abort();
        probes.emplace_back(pair.m_strPath);
        probes.emplace_back(pair.m_strDigest);
    }
    for (const std::string& probe : probes) {
        std::optional<std::string> expected = Scan(lines, probe);
        const std::optional<std::string_view> found = list.FindDigest(probe);
        if (expected.has_value() != found.has_value()) std::abort();
        if (found && *found != *expected) std::abort();
    }
    return 0;
}
