#include "platform/os/Profile.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/FileSystem.h"
#include "platform/os/IniFile.h"

namespace os {
namespace {

// The file's bytes, or "" when it is missing or unreadable (every key then reads as
// its default, as for a missing file).
std::string ReadAll(const std::string& path) {
    std::string text;
    if (!ReadFile(path, text)) text.clear();
    return text;
}

bool Lookup(const char* section, const char* key, const std::string& path, std::string& value) {
    if (!section || !key) return false;
    return CIniFile(ReadAll(path)).Find(section, key, value);
}

}  // namespace

size_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                               char* buffer, size_t size, const std::string& path) {
    if (!buffer || size == 0) return 0;
    std::string value;
    if (!Lookup(section, key, path, value)) value = def ? def : "";
    size_t n = std::min(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return n;
}

std::string GetPrivateProfileString(const char* section, const char* key, const char* def,
                                    size_t size, const std::string& path) {
    if (size == 0) return {};
    std::string value;
    if (!Lookup(section, key, path, value)) value = def ? def : "";
    if (value.size() > size - 1) value.resize(size - 1);
    return value;
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const std::string& path) {
    std::string value;
    if (!Lookup(section, key, path, value) || value.empty()) return def;
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        n = n * 10u + static_cast<uint32_t>(value[i] - '0');
    if (negative) n = 0u - n;
    return static_cast<int>(n);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& path) {
    if (!section || !key || !value) return false;
    CIniFile ini(ReadAll(path));
    if (!ini.Set(section, key, value)) return false;
    return WriteFileAtomic(path, ini.Text());
}

}  // namespace os
