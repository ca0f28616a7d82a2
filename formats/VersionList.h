#pragma once
// A list of pairs of text lines: a path line, then a digest line. The digest list that
// the comparison reads and the launcher file list share this layout.
//
// Lines end with "\n" (a "\r" before it is not part of the line); at most 1023
// characters of a line count and a NUL byte ends it early, as for a line read into a
// 1024-byte C buffer. The list ends at the first empty path line or at the end of the
// text; a path line without its digest line gets "".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CVersionList {
public:
    static constexpr size_t kMaxLine = 1023;
    // A named cap on what a list may hold, so that a huge or hostile file cannot
    // exhaust memory; far above any release.
    static constexpr size_t kMaxPairs = 1000000;

    // Views into the list, valid while it lives and is not read again.
    struct Pair {
        std::string_view m_strPath;
        std::string_view m_strDigest;
    };

    // Reads the file (through os::FsPath). False when it cannot be opened, or when it
    // holds more than kMaxPairs pairs (TooLarge() then tells); the list is empty then.
    // A read error ends the list where it happened.
    bool Load(const std::string& path);
    // The same over text in memory.
    bool Parse(std::string_view text);

    // Reads the file pair by pair, as Load does, without keeping it: `sink` gets each
    // pair in the list's order (the views last only for the call). False when it cannot
    // be opened or holds more than kMaxPairs pairs (*tooLarge then tells; the pairs
    // given so far are then no list). `sized`, when set, first gets the file's size.
    using PairSink = std::function<void(std::string_view path, std::string_view digest)>;
    static bool Scan(const std::string& path, const PairSink& sink, bool* tooLarge,
                     const std::function<void(uint64_t)>& sized = {});

    std::vector<Pair> Pairs() const;
    size_t Count() const { return m_entries.size(); }
    bool TooLarge() const { return m_bTooLarge; }

    // The digest line of the first pair whose path line equals `pathLine` exactly;
    // nothing when no pair has it.
    std::optional<std::string_view> FindDigest(std::string_view pathLine) const;

private:
    class CBuilder;

    // A pair's two lines in m_text. A release's list has 100,000 pairs and more, so
    // the lines lie in one block and the index holds entry numbers, not strings.
    struct Entry {
        uint32_t path;
        uint32_t digest;
        uint16_t pathLength;
        uint16_t digestLength;
    };

    void Clear();
    void BuildIndex();
    // A sink that appends each pair to the list.
    PairSink Keeper();
    // Ends a read: refuses a list over the cap, or indexes what was read.
    bool Finish(bool tooLarge);
    std::string_view PathOf(const Entry& e) const { return {m_text.data() + e.path, e.pathLength}; }
    std::string_view DigestOf(const Entry& e) const { return {m_text.data() + e.digest, e.digestLength}; }

    std::string m_text;            // every kept line, one after the other
    std::vector<Entry> m_entries;  // in the list's order
    std::vector<uint32_t> m_slots;  // open addressing over the paths: entry number + 1, 0 free
    bool m_bTooLarge = false;
};
