/*
 * Reads a manifest text into entries and writes entries back as text. Parsing moves a view forward
 * through the text: each helper cuts off the line or field it has read, so the order of the calls
 * is the order the format demands. Every parsed entry passes through Add, which keeps the index in
 * step with the entry list, and Find looks names up through that index.
 */
#include "formats/ReleaseManifest.h"

#include <charconv>

namespace {

constexpr std::string_view kHeader = "orvix-release 1";
constexpr uint64_t kMaxFileSize = UINT32_MAX;  // the sizes the launcher keeps

// Returns false so that a caller can report and leave in one statement; `error` may be null.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The next line without its "\n"; false at the end of the text or for a line that
// does not end.
bool NextLine(std::string_view& text, std::string_view& line) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return false;
    line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    return true;
}

// Cuts the text before the first space off `line`, with that one space. "12 ab c" gives "12" and
// leaves "ab c"; a leading or doubled space would make an empty field and fails.
bool Field(std::string_view& line, std::string_view& field) {
    const size_t space = line.find(' ');
    if (space == 0 || line.empty()) return false;
    field = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    return true;
}

template <typename T>
bool Number(std::string_view text, T& value) {
    // One value has one spelling: "0" passes, "007", "+7" and "-7" do not.
    if (text.empty() || (text.size() > 1 && text[0] == '0') || text[0] == '-' || text[0] == '+')
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "12x", where from_chars stops early without an error; a number too
    // large for T fails through `ec`.
    return ec == std::errc() && end == text.data() + text.size();
}

bool IsHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// "key VALUE" with this key.
bool KeyLine(std::string_view& text, std::string_view key, std::string_view& value) {
    std::string_view line;
    // The value needs at least one character: "ver " has 4 bytes, not more than 3 + 1, and fails.
    // The line is used up even when its key is wrong.
    if (!NextLine(text, line) || line.substr(0, key.size()) != key ||
        line.size() <= key.size() + 1 || line[key.size()] != ' ')
        return false;
    value = line.substr(key.size() + 1);
    return true;
}

// The kind's digit in front lets two kinds share a name: launcher "Game.EXE" becomes "1game.exe".
std::string LowerKey(CReleaseManifest::Kind kind, std::string_view name) {
    std::string key(1, static_cast<char>('0' + static_cast<int>(kind)));
    for (char c : name) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return key;
}

}  // namespace

bool HasManifestControlBytes(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// These words must stay those that ParseFields accepts, since Format writes them.
const char* ManifestKindName(CReleaseManifest::Kind kind) {
    switch (kind) {
        case CReleaseManifest::Kind::Control:
            return "control";
        case CReleaseManifest::Kind::Launcher:
            return "launcher";
        case CReleaseManifest::Kind::Package:
            return "package";
    }
    return "";
}

bool CReleaseManifest::Parse(std::string_view text, std::string* error) {
    *this = CReleaseManifest();
    if (ParseFields(text, error)) return true;
    *this = CReleaseManifest();
    return false;
}

bool CReleaseManifest::ParseFields(std::string_view text, std::string* error) {
    if (text.size() > kMaxBytes) return Fail(error, "larger than its cap");
    std::string_view line, value;
    if (!NextLine(text, line) || line != kHeader) return Fail(error, "no manifest header");
    if (!KeyLine(text, "release", value) || !Number(value, m_nRelease))
        return Fail(error, "no release number");
    if (!KeyLine(text, "ver", value) || value.size() > kMaxVer || HasManifestControlBytes(value))
        return Fail(error, "no version");
    m_strVer.assign(value);
    if (!KeyLine(text, "expires", value) || !Number(value, m_nExpires))
        return Fail(error, "no expiry time");

    // No file lines at all is still a valid manifest.
    while (!text.empty()) {
        if (!NextLine(text, line)) return Fail(error, "a line without its end");
        std::string_view word, kindText, sizeText, digest;
        // After four fields the rest of `line` is the name, so a name may contain spaces.
        if (!Field(line, word) || word != "file" || !Field(line, kindText) ||
            !Field(line, sizeText) || !Field(line, digest))
            return Fail(error, "a line that is no file line");
        Entry entry;
        if (kindText == "control")
            entry.kind = Kind::Control;
        else if (kindText == "launcher")
            entry.kind = Kind::Launcher;
        else if (kindText == "package")
            entry.kind = Kind::Package;
        else
            return Fail(error, "a file of an unknown kind");
        if (!Number(sizeText, entry.size) || entry.size > kMaxFileSize)
            return Fail(error, "a file without a size");
        if (!IsHexDigest(digest)) return Fail(error, "a file without a SHA-256");
        if (line.empty() || HasManifestControlBytes(line)) return Fail(error, "a file without a name");
        entry.name.assign(line);
        entry.sha256.assign(digest);
        if (!Add(std::move(entry))) return Fail(error, "a file named twice");
    }
    return true;
}

// Keeps the entries in list order, so a text that Parse accepted comes back byte for byte.
std::string CReleaseManifest::Format() const {
    std::string text(kHeader);
    text += "\nrelease " + std::to_string(m_nRelease) + "\nver " + m_strVer + "\nexpires " +
            std::to_string(m_nExpires) + "\n";
    for (const Entry& e : m_entries)
        text += std::string("file ") + ManifestKindName(e.kind) + " " + std::to_string(e.size) +
                " " + e.sha256 + " " + e.name + "\n";
    return text;
}

bool CReleaseManifest::Add(Entry entry) {
    // The size before the push is the new entry's position. A taken key leaves both the index and
    // the list unchanged.
    if (!m_index.emplace(LowerKey(entry.kind, entry.name), m_entries.size()).second) return false;
    m_entries.push_back(std::move(entry));
    return true;
}

// The pointer goes into the entry vector: a later Add or Parse may invalidate it. Null when
// nothing matches.
const CReleaseManifest::Entry* CReleaseManifest::Find(Kind kind, std::string_view name) const {
    const auto it = m_index.find(LowerKey(kind, name));
    return it == m_index.end() ? nullptr : &m_entries[it->second];
}
