/*
 * Turns one line of an FTP folder listing into a name, a size and a folder flag. ParseFtpListLine
 * trims and checks the line, splits it at blanks, and chooses the DOS form when the first
 * character is a digit and the Unix form otherwise. Both forms use the fields only to find where
 * the name begins, then take the name from the line itself, so spaces inside it survive.
 */
#include "net/FtpListing.h"

#include <array>
#include <vector>

#include "platform/os/NoCase.h"

namespace net {

namespace {

// Bounds the splitting work. A name of many words loses nothing, as it is not built from the
// fields.
constexpr size_t kMaxFields = 16;

bool IsDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A size field: digits only, refused when it does not fit 64 bits.
bool ParseSize(std::string_view s, uint64_t& value) {
    // The largest 64-bit value has 20 digits, so a longer field is refused, even one with leading
    // zeros.
    if (!IsDigits(s) || s.size() > 20) return false;
    uint64_t v = 0;
    for (char c : s) {
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so v never wraps. With v at 1844674407370955161 a next digit
        // of 5 still fits, while 6 is refused.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

bool IsMonth(std::string_view s) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3) return false;
    for (std::string_view m : kMonths)
        if (os::EqualNoCase(s, m)) return true;
    return false;
}

// "12:38" or a year such as "2024".
bool IsTimeOrYear(std::string_view s) {
    if (s.size() == 4 && IsDigits(s)) return true;
    const size_t colon = s.find(':');
    return colon != std::string_view::npos && colon > 0 && colon <= 2 &&
           IsDigits(s.substr(0, colon)) && s.size() - colon - 1 == 2 &&
           IsDigits(s.substr(colon + 1));
}

struct Field {
    std::string_view text;
    size_t end;  // offset just past the field in the line
};

// The fields are views into `line`, which must outlive them.
std::vector<Field> SplitFields(std::string_view line) {
    std::vector<Field> fields;
    size_t i = 0;
    while (i < line.size() && fields.size() < kMaxFields) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        fields.push_back({line.substr(start, i - start), i});
    }
    return fields;
}

// An offset at the end of the line gives an empty name, which AcceptName refuses.
std::string_view NameAfter(std::string_view line, size_t offset) {
    while (offset < line.size() && (line[offset] == ' ' || line[offset] == '\t')) ++offset;
    return line.substr(offset);
}

bool AcceptName(std::string_view name, CFtpListEntry& entry) {
    if (name.empty() || name == "." || name == "..") return false;
    entry.m_strName.assign(name);
    return true;
}

// -rw-r--r--   1 owner group   20000 Dec 18 12:38 name
// The group (and on some servers the owner) may be missing, so the size is found as
// the number just before the month.
bool ParseUnix(std::string_view line, const std::vector<Field>& f, CFtpListEntry& entry) {
    const char type = line[0];
    if (std::string_view("-dlcbps").find(type) == std::string_view::npos) return false;
    // Starts at 2 so that the size before the month is never the type field. In the sample above
    // the month is field 5 and the size field 4; without a group they are 4 and 3. An owner or
    // group called "may" does not mislead the search, because the field after it is no day number
    // and the loop goes on.
    for (size_t m = 2; m + 2 < f.size(); ++m) {
        if (!IsMonth(f[m].text)) continue;
        const std::string_view day = f[m + 1].text;
        if (!IsDigits(day) || day.size() > 2 || !IsTimeOrYear(f[m + 2].text)) continue;
        uint64_t size = 0;
        if (!ParseSize(f[m - 1].text, size)) continue;
        std::string_view name = NameAfter(line, f[m + 2].end);
        if (type == 'l') {
            // A link is listed as "name -> target", and only the part before the arrow is its
            // name.
            const size_t arrow = name.find(" -> ");
            if (arrow != std::string_view::npos) name = name.substr(0, arrow);
        }
        entry.m_nSize = size;
        entry.m_bFolder = type == 'd';
        return AcceptName(name, entry);
    }
    return false;
}

// 12-18-24  12:38PM       <DIR>          pub
// 12-18-24  12:38PM                20000 f.bin
bool ParseDos(std::string_view line, const std::vector<Field>& f, CFtpListEntry& entry) {
    if (f.size() < 4) return false;
    const std::string_view date = f[0].text;
    // The length test comes first so that date[2] exists; "12-18-24" has exactly 8 characters.
    if (date.size() < 8 || !IsDigits(date.substr(0, 2)) || (date[2] != '-' && date[2] != '/'))
        return false;
    const std::string_view time = f[1].text;
    if (time.size() < 5 || !IsDigits(time.substr(0, 2)) || time[2] != ':') return false;
    if (f[2].text == "<DIR>") {
        entry.m_nSize = 0;
        entry.m_bFolder = true;
    } else {
        if (!ParseSize(f[2].text, entry.m_nSize)) return false;
        entry.m_bFolder = false;
    }
    return AcceptName(NameAfter(line, f[2].end), entry);
}

}  // namespace

bool ParseFtpListLine(std::string_view line, CFtpListEntry& entry) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty() || line.size() > kMaxListLine) return false;
    if (line.find('\0') != std::string_view::npos) return false;
    const std::vector<Field> fields = SplitFields(line);
    // Four is the least a DOS line can have: date, time, size or <DIR>, and name.
    if (fields.size() < 4) return false;
    CFtpListEntry parsed;
    const bool ok = (line[0] >= '0' && line[0] <= '9') ? ParseDos(line, fields, parsed)
                                                       : ParseUnix(line, fields, parsed);
    // The parsers may fill some members before they fail, so the caller's entry changes only on
    // success.
    if (ok) entry = std::move(parsed);
    return ok;
}

}  // namespace net
