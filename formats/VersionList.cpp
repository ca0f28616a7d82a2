#include "formats/VersionList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/os/FileSystem.h"
#include "platform/os/ScopedFd.h"

// Cuts bytes into lines and lines into pairs; fed block by block.
class CVersionList::CBuilder {
public:
    explicit CBuilder(std::vector<Pair>& pairs) : m_pairs(pairs) {}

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
        if (m_pairs.size() >= kMaxPairs)
            m_bTooLarge = true;
        else
            m_pairs.push_back({std::move(m_path), std::string()});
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
        Line(std::move(m_line));
        m_line.clear();
        m_bOverlong = false;
        m_bInLine = false;
    }

    void Line(std::string line) {
        if (!m_bHavePath) {
            if (line.empty()) {
                m_bEnded = true;
                return;
            }
            m_path = std::move(line);
            m_bHavePath = true;
            return;
        }
        if (m_pairs.size() >= kMaxPairs) {
            m_bTooLarge = true;
            m_bEnded = true;
            return;
        }
        m_pairs.push_back({std::move(m_path), std::move(line)});
        m_path.clear();
        m_bHavePath = false;
    }

    std::vector<Pair>& m_pairs;
    std::string m_line;
    std::string m_path;
    bool m_bInLine = false;
    bool m_bOverlong = false;
    bool m_bHavePath = false;
    bool m_bEnded = false;
    bool m_bTooLarge = false;
};

void CVersionList::Clear() {
    m_index.clear();
    m_pairs.clear();
    m_bTooLarge = false;
}

void CVersionList::BuildIndex() {
    m_index.reserve(m_pairs.size());
    for (size_t i = 0; i < m_pairs.size(); ++i) m_index.emplace(m_pairs[i].m_strPath, i);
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
    CBuilder builder(m_pairs);
    builder.Feed(text.data(), text.size());
    return Finish(builder);
}

bool CVersionList::Load(const std::string& path) {
    Clear();
    os::CScopedFd fd(::open(os::FsPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;

    CBuilder builder(m_pairs);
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

const std::string* CVersionList::FindDigest(std::string_view pathLine) const {
    auto it = m_index.find(pathLine);
    return it == m_index.end() ? nullptr : &m_pairs[it->second].m_strDigest;
}
