#include "formats/VersionList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/os/FileSystem.h"
#include "platform/os/ScopedFd.h"

// Cuts bytes into lines and lines into pairs; fed block by block. The lines kept go
// straight into the list's text block.
class CVersionList::CBuilder {
public:
    CBuilder(std::string& text, std::vector<Entry>& entries) : m_text(text), m_entries(entries) {}

    // False once the list has ended (empty path line) or grown too large.
    bool Feed(const char* data, size_t size) {
        while (size && !m_bEnded) {
            const char* nl = static_cast<const char*>(std::memchr(data, '\n', size));
            size_t take = nl ? static_cast<size_t>(nl - data) : size;
            Append(data, take);
            if (!nl) break;
            EndLine(true);
            data += take + 1;
            size -= take + 1;
        }
        return !m_bEnded;
    }

    // The end of the text: a last line without "\n" still counts.
    void Finish() {
        if (m_bEnded) return;
        if (m_bInLine) EndLine(false);
        if (m_bEnded || !m_bHavePath) return;
        if (m_entries.size() >= kMaxPairs)
            m_bTooLarge = true;
        else
            m_entries.push_back({m_path.path, m_path.digest, m_path.pathLength, 0});
    }

    bool TooLarge() const { return m_bTooLarge; }

private:
    // Keeps one byte more than a line may hold, to see a "\r" at the end of a full line.
    void Append(const char* data, size_t size) {
        m_bInLine = true;
        if (m_line.size() < kMaxLine + 1) {
            size_t room = kMaxLine + 1 - m_line.size();
            m_line.append(data, size < room ? size : room);
            if (size > room) m_bOverlong = true;
        } else if (size) {
            m_bOverlong = true;
        }
    }

    // Only a "\r" directly before the "\n" belongs to the line's end.
    void EndLine(bool newline) {
        if (newline && !m_bOverlong && !m_line.empty() && m_line.back() == '\r') m_line.pop_back();
        if (m_line.size() > kMaxLine) m_line.resize(kMaxLine);
        size_t nul = m_line.find('\0');
        if (nul != std::string::npos) m_line.resize(nul);
        Line(m_line);
        m_line.clear();
        m_bOverlong = false;
        m_bInLine = false;
    }

    void Line(const std::string& line) {
        if (!m_bHavePath) {
            if (line.empty()) {
                m_bEnded = true;
                return;
            }
            m_path.path = static_cast<uint32_t>(m_text.size());
            m_path.pathLength = static_cast<uint16_t>(line.size());
            m_path.digest = m_path.path + m_path.pathLength;
            m_text += line;
            m_bHavePath = true;
            return;
        }
        if (m_entries.size() >= kMaxPairs) {
            m_bTooLarge = true;
            m_bEnded = true;
            return;
        }
        Entry e = m_path;
        e.digest = static_cast<uint32_t>(m_text.size());
        e.digestLength = static_cast<uint16_t>(line.size());
        m_text += line;
        m_entries.push_back(e);
        m_bHavePath = false;
    }

    std::string& m_text;
    std::vector<Entry>& m_entries;
    std::string m_line;
    Entry m_path{};  // the pending path line, in m_text
    bool m_bInLine = false;
    bool m_bOverlong = false;
    bool m_bHavePath = false;
    bool m_bEnded = false;
    bool m_bTooLarge = false;
};

void CVersionList::Clear() {
    m_text.clear();
    m_entries.clear();
    m_slots.clear();
    m_bTooLarge = false;
}

void CVersionList::BuildIndex() {
    m_entries.shrink_to_fit();
    size_t size = 16;
    while (size < m_entries.size() * 2) size *= 2;
    m_slots.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const std::string_view path = PathOf(m_entries[i]);
        for (size_t slot = std::hash<std::string_view>{}(path) & mask;; slot = (slot + 1) & mask) {
            if (m_slots[slot] == 0) {
                m_slots[slot] = static_cast<uint32_t>(i + 1);
                break;
            }
            if (PathOf(m_entries[m_slots[slot] - 1]) == path) break;  // the first pair of a path wins
        }
    }
}

bool CVersionList::Finish(CBuilder& builder) {
    builder.Finish();
    if (builder.TooLarge()) {
        Clear();
        m_bTooLarge = true;
        return false;
    }
    BuildIndex();
    return true;
}

bool CVersionList::Parse(std::string_view text) {
    Clear();
    m_text.reserve(text.size());
    CBuilder builder(m_text, m_entries);
    builder.Feed(text.data(), text.size());
    return Finish(builder);
}

bool CVersionList::Load(const std::string& path) {
    Clear();
    os::CScopedFd fd(::open(os::FsPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;

    // The kept lines are never longer than the file, so a release's list fits in one
    // allocation; a larger file (whose list may end early) grows as it is read.
    constexpr off_t kReserveAtMost = 64 << 20;
    if (st.st_size > 0) m_text.reserve(static_cast<size_t>(std::min(st.st_size, kReserveAtMost)));
    CBuilder builder(m_text, m_entries);
    constexpr size_t kBlock = 64 * 1024;
    std::unique_ptr<char[]> block(new char[kBlock]);
    for (;;) {
        ssize_t n = ::read(fd.Get(), block.get(), kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or a read error, which ends the list there
        if (!builder.Feed(block.get(), static_cast<size_t>(n))) break;
    }
    return Finish(builder);
}

std::vector<CVersionList::Pair> CVersionList::Pairs() const {
    std::vector<Pair> pairs;
    pairs.reserve(m_entries.size());
    for (const Entry& e : m_entries) pairs.push_back({PathOf(e), DigestOf(e)});
    return pairs;
}

std::optional<std::string_view> CVersionList::FindDigest(std::string_view pathLine) const {
    if (m_slots.empty()) return std::nullopt;
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = std::hash<std::string_view>{}(pathLine) & mask; m_slots[slot]; slot = (slot + 1) & mask) {
        const Entry& e = m_entries[m_slots[slot] - 1];
        if (PathOf(e) == pathLine) return DigestOf(e);
    }
    return std::nullopt;
}
