// The INI reader and writer over arbitrary bytes: nothing may crash, the keys visited
// in file order read back through Find with their first value, and a key that was set
// must read back, while every other key keeps its value.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/os/IniFile.h"
#include "platform/os/NoCase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    os::CIniFile ini(text);

    std::set<std::string> visited;
    ini.ForEachKey([&](std::string_view section, std::string_view key, std::string_view value) {
        std::string folded;
        for (char c : section) folded += os::AsciiLower(c);
        folded += '\n';
        for (char c : key) folded += os::AsciiLower(c);
        if (!visited.insert(folded).second) return;
        std::string found;
        if (!ini.Find(section, key, found) || found != value) std::abort();
    });

    static const char* const kSections[] = {"common", "Region1", "COMMON"};
    static const char* const kKeys[] = {"RegionNum", "SERVERID", "Update", "Name"};
    std::string before[3][4];
    bool had[3][4];
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 4; ++k) had[s][k] = ini.Find(kSections[s], kKeys[k], before[s][k]);

    if (!ini.Set("common", "Update", "1")) std::abort();
    std::string value;
    if (!ini.Find("common", "Update", value) || value != "1") std::abort();

    // Parse the result afresh: the edit must survive a round trip through the text.
    os::CIniFile again(ini.Text());
    for (int s = 0; s < 3; ++s) {
        for (int k = 0; k < 4; ++k) {
            std::string now;
            bool has = again.Find(kSections[s], kKeys[k], now);
            if (s != 1 && k == 2) {
                if (!has || now != "1") std::abort();
            } else if (has != had[s][k] || now != before[s][k]) {
                std::abort();
            }
        }
    }
    return 0;
}
