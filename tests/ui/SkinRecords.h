#pragma once
// Region records as the main window hands them to DrawServer: eight slots, record i
// in its row's rectangle.

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/ServerInfo.h"

namespace skin_test {

// "天空一区" (sky, first region) in CP936, and a name whose bytes are not CP936.
inline constexpr char kChineseName[] = "\xCC\xEC\xBF\xD5\xD2\xBB\xC7\xF8";
inline constexpr char kInvalidName[] = "Bad \x81\x20\xFF\xFE name";

struct CRecords {
    explicit CRecords(const std::vector<std::string>& names, int count = -1) {
        const int n = static_cast<int>(names.size());
        for (int i = 0; i < n && i < 8; ++i) {
            auto r = std::make_unique<ServerInfo>();
            r->count = count < 0 ? n : count;
            r->index = i;
            r->rcRow = RECT{575, 167 + 20 * i, 725, 185 + 20 * i};
            std::strncpy(r->name, names[i].c_str(), sizeof r->name - 1);
            std::strcpy(r->isp, "\xCE\xB4\xD6\xAA");  // the default provider: "unknown"
            slots[i] = r.get();
            owned[i] = std::move(r);
        }
    }
    ServerInfo* const* Servers() const { return slots.data(); }

    std::array<std::unique_ptr<ServerInfo>, 8> owned;
    std::array<ServerInfo*, 8> slots{};
};

}  // namespace skin_test
