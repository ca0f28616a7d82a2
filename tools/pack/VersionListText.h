#pragma once
// The text of a list of line pairs, as launchers read it: a path line, then the
// file's digest line, each ended by "\n". The digest list names every file of a
// release by "\" + folder + name, the launcher file list by "\" + base name.

#include <string>

namespace pack {

class CVersionListText {
public:
    // `path` without the leading backslash, which is added here.
    void Add(const std::string& path, const std::string& digest) {
        m_strText += '\\';
        m_strText += path;
        m_strText += '\n';
        m_strText += digest;
        m_strText += '\n';
    }
    const std::string& Text() const { return m_strText; }

private:
    std::string m_strText;
};

}  // namespace pack
