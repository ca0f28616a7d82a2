/*
 * Keeps the INI text as one string plus a list of line offsets into it. Split builds the offsets,
 * Parse classifies a line afresh on each request, and the lookups and Set walk the lines in order
 * while tracking the current section. Edits go straight into the string, which shifts later
 * offsets, so Set calls Split again after each change. Nothing here touches the disk: the caller
 * supplies the text and takes it back through Text.
 */
#include "platform/os/IniFile.h"

#include "platform/os/NoCase.h"

namespace os {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool HasAny(std::string_view s, std::string_view chars) {
    return s.find_first_of(chars) != std::string_view::npos;
}

}  // namespace

CIniFile::CIniFile(std::string text) : m_text(std::move(text)) { Split(); }

void CIniFile::Split() {
    m_lines.clear();
    size_t pos = 0;
    // The mark is skipped by the offsets but stays in m_text, so an edited file still has it.
    if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    while (pos < m_text.size()) {
        size_t nl = m_text.find('\n', pos);
        Line line{};
        line.begin = pos;
        if (nl == std::string::npos) {
            // end equal to next marks a last line without an ending; LineEnding and Set test for
            // this.
            line.end = line.next = m_text.size();
        } else {
            // "ab\r\n" at 0 gives end 2 and next 4. The nl > pos test keeps the look back within
            // this line, which matters when it is empty.
            line.end = (nl > pos && m_text[nl - 1] == '\r') ? nl - 1 : nl;
            line.next = nl + 1;
        }
        m_lines.push_back(line);
        pos = line.next;
    }
}

// The returned views point into m_text and are valid until the next edit.
CIniFile::Parsed CIniFile::Parse(const Line& line) const {
    Parsed p;
    std::string_view s = Trim(std::string_view(m_text).substr(line.begin, line.end - line.begin));
    if (s.empty() || s.front() == ';' || s.front() == '#') return p;
    if (s.front() == '[') {
        s.remove_prefix(1);
        size_t close = s.find(']');
        p.kind = Kind::Section;
        p.name = Trim(close == std::string_view::npos ? s : s.substr(0, close));
        return p;
    }
    size_t eq = s.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = Kind::Key;
    p.name = Trim(s.substr(0, eq));
    std::string_view v = Trim(s.substr(eq + 1));
    // The size test keeps a lone quote from counting as a pair. Blanks inside the quotes survive,
    // as trimming was done before.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    p.value = v;
    return p;
}

bool CIniFile::Find(std::string_view section, std::string_view key, std::string& value) const {
    bool inSection = false;
    for (const Line& line : m_lines) {
        Parsed p = Parse(line);
        if (p.kind == Kind::Section) {
            inSection = EqualNoCase(p.name, section);
        } else if (p.kind == Kind::Key && inSection && EqualNoCase(p.name, key)) {
            value.assign(p.value);
            return true;
        }
    }
    return false;
}

void CIniFile::ForEachKey(const std::function<void(std::string_view, std::string_view,
                                                   std::string_view)>& visit) const {
    bool inSection = false;
    std::string_view section;
    for (const Line& line : m_lines) {
        Parsed p = Parse(line);
        if (p.kind == Kind::Section) {
            inSection = true;
            section = p.name;
        } else if (p.kind == Kind::Key && inSection) {
            // The views point into m_text, so a visitor must copy what it keeps beyond a later
            // Set.
            visit(section, p.name, p.value);
        }
    }
}

std::string_view CIniFile::LineEnding() const {
    for (const Line& line : m_lines)
        if (line.next > line.end) return (line.next - line.end == 2) ? "\r\n" : "\n";
    return "\n";
}

bool CIniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    // The explicit length is needed to include the NUL, where a plain literal would end.
    static constexpr std::string_view kLineBreaks("\r\n\0", 3);
    // Parse trims names, so one with outer blanks could not be found again after writing.
    if (Trim(section).size() != section.size() || section.empty() ||
        HasAny(section, "]") || HasAny(section, kLineBreaks))
        return false;
    if (Trim(key).size() != key.size() || key.empty() || HasAny(key, "=[;#") ||
        HasAny(key, kLineBreaks))
        return false;
    if (HasAny(value, kLineBreaks)) return false;

    const std::string eol(LineEnding());
    bool inSection = false;
    bool sectionFound = false;
    size_t insertAfter = std::string::npos;  // index of the last content line of the section
    for (size_t i = 0; i < m_lines.size(); ++i) {
        Parsed p = Parse(m_lines[i]);
        if (p.kind == Kind::Section) {
            if (sectionFound && inSection) break;  // the first matching section has ended
            inSection = EqualNoCase(p.name, section);
            if (inSection) {
                sectionFound = true;
                insertAfter = i;
            }
            continue;
        }
        if (!inSection) continue;
        if (p.kind == Kind::Key && EqualNoCase(p.name, key)) {
            // Built in its own string because p.name points into the text about to be replaced.
            // The line's indentation goes, its ending stays.
            std::string replacement(p.name);
            replacement += '=';
            replacement += value;
            const Line& line = m_lines[i];
            m_text.replace(line.begin, line.end - line.begin, replacement);
            Split();
            return true;
        }
        // Blank lines do not move insertAfter, so a new key lands before the gap that precedes the
        // next section: in "[A]\nx=1\n\n[B]\n" it goes in at offset 8, right after x=1.
        if (!Trim(std::string_view(m_text).substr(m_lines[i].begin,
                                                  m_lines[i].end - m_lines[i].begin))
                 .empty())
            insertAfter = i;
    }

    std::string entry(key);
    entry += '=';
    entry += value;
    entry += eol;
    if (sectionFound) {
        const Line& line = m_lines[insertAfter];
        size_t at = line.next;
        // "[A]" with no ending first gets one, and at moves past it, giving "[A]\nk=v\n".
        if (line.next == line.end) {  // last line of the file without an ending
            m_text.insert(at, eol);
            at += eol.size();
        }
        m_text.insert(at, entry);
    } else {
        // Without this, the new header would join an unterminated last line and not be read as a
        // section.
        if (!m_text.empty() && m_text.back() != '\n') m_text += eol;
        m_text += '[';
        m_text += section;
        m_text += ']';
        m_text += eol;
        m_text += entry;
    }
    Split();
    return true;
}

}  // namespace os
