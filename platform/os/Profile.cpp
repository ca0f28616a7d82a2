/*
 * Each read builds a CProfileSnapshot for that one call, so it parses the whole file and sees its
 * present state. A write loads the text into a CIniFile, changes one value there and replaces the
 * file with the result.
 */
#include "platform/os/Profile.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/FileSystem.h"
#include "platform/os/IniFile.h"
#include "platform/os/ProfileSnapshot.h"

namespace os {

size_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                               char* buffer, size_t size, const std::string& path) {
    if (!buffer || size == 0) return 0;
    const std::string value = CProfileSnapshot(path).GetString(section, key, def, size);
    // GetString has already cut the value to size - 1 bytes, so the zero fits: size 4 and "abcdef"
    // store "abc" and return 3.
    std::memcpy(buffer, value.data(), value.size());
    buffer[value.size()] = '\0';
    return value.size();
}

std::string GetPrivateProfileString(const char* section, const char* key, const char* def,
                                    size_t size, const std::string& path) {
    return CProfileSnapshot(path).GetString(section, key, def, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const std::string& path) {
    return CProfileSnapshot(path).GetInt(section, key, def);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& path) {
    // A null key or value is refused, where the Windows function would delete.
    if (!section || !key || !value) return false;
    std::string text;
    if (!ReadFile(path, text)) text.clear();  // a missing file is created
    CIniFile ini(std::move(text));
    if (!ini.Set(section, key, value)) return false;
    return WriteFileAtomic(path, ini.Text());
}

}  // namespace os
