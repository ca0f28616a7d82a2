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

// Cuts bytes into lines and lines into pairs; fed block by block. Each pair goes to
// the sink as it ends; the pending path line waits in a buffer of its own.
class CVersionList::CBuilder {
public:
    explicit CBuilder(const PairSink& sink) : m_sink(sink) {}

    // False once the list has ended (empty path line) or grown too large.
    bool Feed(const char* data, size_t size) {
        while (size && !m_bEnded) {
            const char* nl = static_cast<const char*>(std::memchr(data, '\n', size));
            size_t take = nl ? static_cast<size_t>(nl - data) : size;
            if (nl && !m_bInLine) {
                // A whole line in this block: taken where it stands, not copied first.
                WholeLine(std::string_view(data, take));
            } else {
                Append(data, take);
                if (!nl) break;
                EndLine(true);
            }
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
        if (m_nPairs >= kMaxPairs)
            m_bTooLarge = true;
        else
            Pair("");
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
        Line();
        m_line.clear();
        m_bOverlong = false;
        m_bInLine = false;
    }

    // The same as Append and EndLine(true) for a line that ends with "\n" in the block.
    void WholeLine(std::string_view line) {
        const bool overlong = line.size() > kMaxLine + 1;
        if (!overlong && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLine) line = line.substr(0, kMaxLine);
        const size_t nul = line.find('\0');
        if (nul != std::string_view::npos) line = line.substr(0, nul);
        Line(line);
    }

    void Line() { Line(m_line); }

    void Line(std::string_view line) {
        if (!m_bHavePath) {
            if (line.empty()) {
                m_bEnded = true;
                return;
            }
            m_path.assign(line);
            m_bHavePath = true;
            return;
        }
        if (m_nPairs >= kMaxPairs) {
            m_bTooLarge = true;
            m_bEnded = true;
            return;
        }
        Pair(line);
    }

    void Pair(std::string_view digest) {
        m_sink(m_path, digest);
        ++m_nPairs;
        m_bHavePath = false;
    }

    const PairSink& m_sink;
    std::string m_line;
    std::string m_path;  // the pending path line
    size_t m_nPairs = 0;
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

CVersionList::PairSink CVersionList::Keeper() {
    return [this](std::string_view path, std::string_view digest) {
        Entry e;
        e.path = static_cast<uint32_t>(m_text.size());
        e.pathLength = static_cast<uint16_t>(path.size());
        m_text += path;
        e.digest = static_cast<uint32_t>(m_text.size());
        e.digestLength = static_cast<uint16_t>(digest.size());
        m_text += digest;
        m_entries.push_back(e);
    };
}

bool CVersionList::Finish(bool tooLarge) {
    if (tooLarge) {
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
    const PairSink keep = Keeper();
    CBuilder builder(keep);
    builder.Feed(text.data(), text.size());
    builder.Finish();
    return Finish(builder.TooLarge());
}

bool CVersionList::Load(const std::string& path) {
    Clear();
    // The kept lines are never longer than the file, so a release's list fits in one
    // allocation; a larger file (whose list may end early) grows as it is read.
    static constexpr uint64_t kReserveAtMost = 64 << 20;
    bool tooLarge = false;
    const bool read = Scan(path, Keeper(), &tooLarge, [this](uint64_t size) {
        m_text.reserve(static_cast<size_t>(std::min(size, kReserveAtMost)));
    });
    if (!read && !tooLarge) return false;
    return Finish(tooLarge);
}

bool CVersionList::Scan(const std::string& path, const PairSink& sink, bool* tooLarge,
                        const std::function<void(uint64_t)>& sized) {
    if (tooLarge) *tooLarge = false;
    os::CScopedFd fd(::open(os::FsPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (sized && st.st_size > 0) sized(static_cast<uint64_t>(st.st_size));

    CBuilder builder(sink);
    constexpr size_t kBlock = 64 * 1024;
    std::unique_ptr<char[]> block(new char[kBlock]);
    for (;;) {
        ssize_t n = ::read(fd.Get(), block.get(), kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or a read error, which ends the list there
        if (!builder.Feed(block.get(), static_cast<size_t>(n))) break;
    }
    builder.Finish();
    if (builder.TooLarge()) {
        if (tooLarge) *tooLarge = true;
        return false;
    }
    return true;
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
