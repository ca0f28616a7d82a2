#pragma once
// The signed description of one release: which files belong to it, each by its size
// and SHA-256, with the release's number, the server list version it belongs to and the
// time it stops being valid. The publisher's key signs its exact bytes (a detached
// signature beside it); the launcher takes no file of the release that it does not
// describe.
//
// Text, lines ended by "\n":
//   orvix-release 1
//   release N                       (decimal, grows with every release)
//   ver TEXT                        (the server list's Ver, at most 31 bytes)
//   expires UNIX_SECONDS
//   file KIND SIZE SHA256 NAME      (KIND: control, launcher or package; NAME to the
//                                    end of the line)
// The header lines come first, in this order; names are unique per kind, compared
// ignoring ASCII letter case as the publisher's file system does.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CReleaseManifest {
public:
    enum class Kind { Control, Launcher, Package };
    struct Entry {
        Kind kind;
        std::string name;
        uint64_t size = 0;
        std::string sha256;  // 64 lowercase hexadecimal digits
    };

    static constexpr size_t kMaxBytes = 64u << 20;
    static constexpr size_t kMaxVer = 31;

    // False with a reason in `error` when the text is not a manifest; the manifest is
    // then empty, with none of the fields read before the fault.
    bool Parse(std::string_view text, std::string* error = nullptr);
    std::string Format() const;

    // Adds an entry (for the signing tool); false when its name is taken.
    bool Add(Entry entry);
    const Entry* Find(Kind kind, std::string_view name) const;

    uint64_t m_nRelease = 0;
    std::string m_strVer;
    int64_t m_nExpires = 0;
    std::vector<Entry> m_entries;

private:
    bool ParseFields(std::string_view text, std::string* error);

    std::unordered_map<std::string, size_t> m_index;  // kind and lower-case name
};

const char* ManifestKindName(CReleaseManifest::Kind kind);

// Whether a text holds bytes that no manifest line may carry (control bytes, which
// would end or bend a line).
bool HasManifestControlBytes(std::string_view text);
