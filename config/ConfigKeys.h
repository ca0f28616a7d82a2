#pragma once
// Every key of Config.ini with its section, default and buffer size, and the reads and
// writes on top of the profile functions. Region keys live in the sections "Region%d",
// numbered from 1; their descriptors have no section of their own.

#include <cstddef>
#include <string>

#include "config/FixedNames.h"

namespace os {
class CProfileSnapshot;
}

namespace cfg {

inline constexpr size_t kValueSize = 260;    // every string value
inline constexpr size_t kVersionSize = 32;   // Ver

struct CStringKey {
    const char* section;  // null for region keys
    const char* key;
    const char* def;
    size_t size;
};

struct CIntKey {
    const char* section;  // null for region keys
    const char* key;
    int def;
};

inline constexpr const char* kCommon = "common";

// Section common.
inline constexpr CIntKey kServerId{kCommon, "SERVERID", -1};
inline constexpr CStringKey kNotice{kCommon, "NOTICE", "", kValueSize};
inline constexpr CIntKey kRegionNum{kCommon, "RegionNum", 0};
inline constexpr CStringKey kFtpPath{kCommon, "FtpPath", "", kValueSize};
inline constexpr CStringKey kHttpPath{kCommon, "HttpPath", "", kValueSize};
inline constexpr CStringKey kVer{kCommon, "Ver", "", kVersionSize};
inline constexpr CIntKey kUpdate{kCommon, "Update", 0};

// Region sections.
inline constexpr const char* kUnknownIsp = "\xCE\xB4\xD6\xAA";  // "unknown" in GB2312
inline constexpr CStringKey kName{nullptr, "Name", "", kValueSize};
inline constexpr CStringKey kIsp{nullptr, "ISP", kUnknownIsp, kValueSize};
inline constexpr CStringKey kFtpUrl{nullptr, "FTPURL", "", kValueSize};
inline constexpr CStringKey kFtpId{nullptr, "FTPID", "", kValueSize};
inline constexpr CStringKey kFtpPw{nullptr, "FTPPW", "", kValueSize};
inline constexpr CStringKey kServerIp{nullptr, "ServerIP", "", kValueSize};
inline constexpr CStringKey kServerPort{nullptr, "ServerPort", "", kValueSize};
inline constexpr CStringKey kHttpUrl{nullptr, "HTTPURL", "", kValueSize};
inline constexpr CIntKey kServerIpExNum{nullptr, "ServerIP_EX_NUM", 0};
// "ServerIP_EX%d", numbered from 1 to ServerIP_EX_NUM.
inline constexpr CStringKey kServerIpEx{nullptr, "ServerIP_EX", "", kValueSize};

// Bounds on the counts a server list gives, far above any real list (a region names a
// handful of alternative addresses; a publisher runs a few dozen regions at most). They
// keep a damaged or hostile list from holding start-up in a loop of its choosing.
inline constexpr int kMaxServerIpEx = 256;       // ServerIP_EX_NUM beyond reads as this
inline constexpr int kMaxRegionSections = 256;   // the refresh's pick among RegionNum

std::string RegionSection(int number);   // "Region%d"
std::string ServerIpExKey(int number);   // "ServerIP_EX%d"

std::string Read(const CStringKey& key, const std::string& path = kConfigPath);
int Read(const CIntKey& key, const std::string& path = kConfigPath);
bool Write(const CIntKey& key, int value, const std::string& path = kConfigPath);  // "%d"

// Region keys; `number` counts from 1.
std::string ReadRegion(int number, const CStringKey& key, const std::string& path = kConfigPath);
int ReadRegion(int number, const CIntKey& key, const std::string& path = kConfigPath);
// The n-th alternative game server address of a region, n from 1.
std::string ReadServerIpEx(int number, int n, const std::string& path = kConfigPath);

// The same reads from a file loaded once, for a reader of many keys.
std::string Read(const os::CProfileSnapshot& ini, const CStringKey& key);
int Read(const os::CProfileSnapshot& ini, const CIntKey& key);
std::string ReadRegion(const os::CProfileSnapshot& ini, int number, const CStringKey& key);
int ReadRegion(const os::CProfileSnapshot& ini, int number, const CIntKey& key);
std::string ReadServerIpEx(const os::CProfileSnapshot& ini, int number, int n);

}  // namespace cfg
