#pragma once
// The INI text behind the profile functions: parsing and editing of one file's bytes.
//
// The file format, as the launcher reads and writes it:
//  - Lines end with "\n" or "\r\n"; a leading UTF-8 byte order mark is skipped.
//  - "[name]" starts a section; the name is the text up to the first "]", with spaces
//    and tabs around it removed. Section and key names compare case-insensitively
//    (ASCII letters only: the file is 8-bit text in the publisher's code page).
//  - "key=value": spaces and tabs around the key and around the value are removed; a
//    value enclosed in a matching pair of double or single quotes loses the quotes.
//    Everything after the first "=" is the value, ";" included (no trailing comments).
//  - A line whose first non-blank character is ";" or "#" is a comment; a line without
//    "=" outside a section header is ignored. Keys before the first section belong to
//    no section.
//  - When a section or key appears more than once, the first occurrence wins, the way
//    the desktop's profile functions read duplicated sections.
//  - A write replaces the first occurrence's line with "key=value" (the file's spelling
//    of the key is kept), or adds "key=value" after the last line of the first matching
//    section, or appends "[section]" and "key=value" at the end. Every other byte of
//    the file is kept as it was; new lines take the file's line ending.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

class CIniFile {
public:
    explicit CIniFile(std::string text);

    // The value of `key` in `section`, or false when there is none.
    bool Find(std::string_view section, std::string_view key, std::string& value) const;

    // Every key line that belongs to a section, in file order, with the name of that
    // section: Find gives the value of the first one visited for a section and key.
    void ForEachKey(const std::function<void(std::string_view section, std::string_view key,
                                             std::string_view value)>& visit) const;

    // Sets `key` in `section`. False (and nothing changed) for a section or key that
    // could not be read back (empty, or holding "]", "=", a line break or a NUL byte) or
    // a value with a line break or NUL byte.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    const std::string& Text() const { return m_text; }

private:
    struct Line {
        size_t begin;  // first byte of the line's content
        size_t end;    // one past the content, before the line ending
        size_t next;   // first byte of the next line
    };
    enum class Kind { Other, Section, Key };
    struct Parsed {
        Kind kind = Kind::Other;
        std::string_view name;   // section name or key
        std::string_view value;  // key lines only
    };

    void Split();
    Parsed Parse(const Line& line) const;
    std::string_view LineEnding() const;

    std::string m_text;
    std::vector<Line> m_lines;
};

}  // namespace os
