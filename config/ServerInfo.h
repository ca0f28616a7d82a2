#pragma once
// One region of the server list, in the fixed layout that the skin library reads:
// 32-bit little-endian integers and zero-terminated 8-bit texts, no padding before the
// address list. The address list is this platform's growable array of strings, so its
// alignment and size are the platform's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct POINT {
    int32_t x;
    int32_t y;
};

inline bool PtInRect(const RECT& rc, POINT pt) {
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

struct ServerInfo {
    int32_t count = 0;      // number of loaded regions, the same in every record
    int32_t index = 0;      // this record's region, from 0
    int32_t nameWidth = 0;  // pixels of `name` in the skin's default font
    RECT rcRow{};           // the record's list row, main window client coordinates
    char name[260] = {};
    char isp[260] = {};
    char ftpUrl[260] = {};
    char ftpId[260] = {};
    char ftpPassword[260] = {};
    char serverIp[260] = {};
    char serverPort[260] = {};
    char httpUrl[260] = {};
    std::vector<std::string> serverIpEx;  // alternative game server addresses, in key order
};

static_assert(offsetof(ServerInfo, count) == 0);
static_assert(offsetof(ServerInfo, index) == 4);
static_assert(offsetof(ServerInfo, nameWidth) == 8);
static_assert(offsetof(ServerInfo, rcRow) == 12 && sizeof(RECT) == 16);
static_assert(offsetof(ServerInfo, name) == 28);
static_assert(offsetof(ServerInfo, isp) == 288);
static_assert(offsetof(ServerInfo, ftpUrl) == 548);
static_assert(offsetof(ServerInfo, ftpId) == 808);
static_assert(offsetof(ServerInfo, ftpPassword) == 1068);
static_assert(offsetof(ServerInfo, serverIp) == 1328);
static_assert(offsetof(ServerInfo, serverPort) == 1588);
static_assert(offsetof(ServerInfo, httpUrl) == 1848);
// The text fields end at 2108; the list follows at the platform's alignment.
static_assert(offsetof(ServerInfo, serverIpEx) ==
              (2108 + alignof(std::vector<std::string>) - 1) / alignof(std::vector<std::string>) *
                  alignof(std::vector<std::string>));
