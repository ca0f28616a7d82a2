#pragma once
// A list of pairs of text lines: a path line, then a digest line. The digest list that
// the comparison reads and the launcher file list share this layout.
//
// Lines end with "\n" (a "\r" before it is not part of the line); at most 1023
// characters of a line count and a NUL byte ends it early, as for a line read into a
// 1024-byte C buffer. The list ends at the first empty path line or at the end of the
// text; a path line without its digest line gets "".

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CVersionList {
public:
    static constexpr size_t kMaxLine = 1023;
    // A named cap on what a list may hold, so that a huge or hostile file cannot
    // exhaust memory; far above any release.
    static constexpr size_t kMaxPairs = 1000000;

    struct Pair {
        std::string m_strPath;
        std::string m_strDigest;
    };

    // Reads the file (through os::FsPath). False when it cannot be opened, or when it
    // holds more than kMaxPairs pairs (TooLarge() then tells); the list is empty then.
    // A read error ends the list where it happened.
    bool Load(const std::string& path);
    // The same over text in memory.
    bool Parse(std::string_view text);

    const std::vector<Pair>& Pairs() const { return m_pairs; }
    bool TooLarge() const { return m_bTooLarge; }

    // The digest line of the first pair whose path line equals `pathLine` exactly;
    // null when no pair has it.
    const std::string* FindDigest(std::string_view pathLine) const;

private:
    class CBuilder;

    void Clear();
    void BuildIndex();
    // Ends a read: refuses a list over the cap, or indexes what was read.
    bool Finish(CBuilder& builder);

    std::vector<Pair> m_pairs;
    std::unordered_map<std::string_view, size_t> m_index;  // views into m_pairs
    bool m_bTooLarge = false;
};
