#pragma once
// The launcher file list ("OrvixVersionCheck.vck" in the fix folder): pairs of lines,
// a name line (one leading character, ignored, then the file's name relative to the
// launcher's folder) and a digest line. Lines end with "\n" (a "\r" before it is
// dropped); a line counts with at most 1023 characters, the rest of a longer line is
// skipped so that the pairs stay in step. The list ends at the first empty name line
// or at the end of the file.
//
// Names are kept in one spelling for every rule that reads them: empty and "."
// components are dropped ("\\./Orvix.exe", ".\\Orvix.exe" and "//Orvix.exe" all name
// "Orvix.exe"), the separators between the others stay as listed.

#include <string>
#include <vector>

class CLauncherList {
public:
    struct Entry {
        std::string name;    // without the leading character, in its canonical spelling
        std::string digest;  // as listed
    };

    // The canonical spelling of a listed name (without its leading character).
    static std::string CanonicalName(const std::string& listed);

    // False when the file cannot be opened.
    bool Load(const std::string& path);

    const std::vector<Entry>& Entries() const { return m_entries; }

    // The listed digest of `name` (compared ignoring ASCII letter case), or false.
    bool Find(const std::string& name, std::string& digest) const;

private:
    std::vector<Entry> m_entries;
};
