#pragma once
// The names in the folder that an extraction's files go to, listed once for all of
// them. Making each file's path through os::FsPath costs a lookup of every level and,
// for a name not there in its spelling (every new file), a listing of the whole folder:
// quadratic in a large folder. Only the extraction changes the folder meanwhile, and it
// tells this of the names it puts in place.
//
// A name resolves as FsPath resolves it: the spelling given when it is there, else the
// first entry that matches it in letter case (ASCII, as os::EqualNoCase), else the
// spelling given, as a new name. A folder that cannot be listed resolves every name
// through FsPath.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

class CFolderNames {
public:
    // A new folder (a local path ending in "/"); nothing is read until a name is asked for.
    void Reset(const std::string& folder);
    // Forgets what was read, for a folder that may have changed otherwise.
    void Forget() { m_bListed = false; }
    const std::string& Folder() const { return m_strFolder; }

    // The local path of `name` in the folder, and whether it names an entry already.
    std::string Resolve(const std::string& name, bool& exists);
    // A name the caller has put in the folder.
    void Added(std::string_view name);

private:
    void List();

    std::string m_strFolder;
    bool m_bListed = false;
    bool m_bListable = false;
    std::unordered_set<std::string> m_exact;
    std::unordered_map<std::string, std::string> m_folded;  // lower case -> first entry
};
