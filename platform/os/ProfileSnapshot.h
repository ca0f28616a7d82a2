#pragma once
// An INI file read once for many look-ups: the values the profile functions (Profile.h)
// give for the file as it was when loaded, each found without a scan of the file. For
// a reader of many keys, such as the server list load.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace os {

class CProfileSnapshot {
public:
    // A file that is missing or cannot be read holds no keys, as for the profile
    // functions.
    explicit CProfileSnapshot(const std::string& path);

    // As GetPrivateProfileString: the value or `def`, cut to size - 1 bytes ("" for a
    // size of 0).
    std::string GetString(const char* section, const char* key, const char* def, size_t size) const;
    // As GetPrivateProfileInt.
    int GetInt(const char* section, const char* key, int def) const;

    bool Lookup(const char* section, const char* key, std::string& value) const;

private:
    // Section and key with ASCII letters folded, joined by a line feed (which neither
    // can hold), to the value of their first occurrence.
    static std::string IndexKey(std::string_view section, std::string_view key);
    std::unordered_map<std::string, std::string> m_values;
};

}  // namespace os
