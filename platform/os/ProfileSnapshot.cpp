/*
 * Parses an INI file once into a hash map and answers look-ups from it. Only the constructor fills
 * the map, so later changes to the file do not show. GetString and GetInt both go through Lookup,
 * which folds names the same way as the constructor did.
 */
#include "platform/os/ProfileSnapshot.h"

#include <cstdint>

#include "platform/os/FileSystem.h"
#include "platform/os/IniFile.h"
#include "platform/os/NoCase.h"

namespace os {

CProfileSnapshot::CProfileSnapshot(const std::string& path) {
    std::string text;
    if (!ReadFile(path, text)) text.clear();
    CIniFile ini(std::move(text));
    ini.ForEachKey([this](std::string_view section, std::string_view key, std::string_view value) {
        m_values.emplace(IndexKey(section, key), value);  // the first occurrence wins
    });
}

std::string CProfileSnapshot::IndexKey(std::string_view section, std::string_view key) {
    std::string folded;
    folded.reserve(section.size() + 1 + key.size());
    for (char c : section) folded += AsciiLower(c);
    // The separator keeps section "ab" with key "c" apart from section "a" with key "bc".
    folded += '\n';
    for (char c : key) folded += AsciiLower(c);
    return folded;
}

bool CProfileSnapshot::Lookup(const char* section, const char* key, std::string& value) const {
    if (!section || !key) return false;
    auto it = m_values.find(IndexKey(section, key));
    if (it == m_values.end()) return false;
    value = it->second;
    return true;
}

std::string CProfileSnapshot::GetString(const char* section, const char* key, const char* def,
                                        size_t size) const {
    if (size == 0) return {};
    std::string value;
    if (!Lookup(section, key, value)) value = def ? def : "";
    // The default is cut too; size is at least 1 here, so size - 1 cannot wrap.
    if (value.size() > size - 1) value.resize(size - 1);
    return value;
}

int CProfileSnapshot::GetInt(const char* section, const char* key, int def) const {
    std::string value;
    if (!Lookup(section, key, value) || value.empty()) return def;
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    // Unsigned, so that overflow wraps: "4294967297" gives 1. For "-5" the 5 is negated to
    // 4294967291, which converts to -5.
    uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        n = n * 10u + static_cast<uint32_t>(value[i] - '0');
    if (negative) n = 0u - n;
    return static_cast<int>(n);
}

}  // namespace os
