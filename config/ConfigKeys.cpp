/*
 * Turns key descriptors into profile lookups, passing each key's default and size along. The reads
 * that take a path load a snapshot for that single call and forward to the overload taking one, so
 * reading several keys that way loads the file anew for each. Region reads build the section from
 * the number and ignore the descriptor's own section, which is null for those keys.
 */
#include "config/ConfigKeys.h"

#include <string>

#include "platform/os/Profile.h"
#include "platform/os/ProfileSnapshot.h"

namespace cfg {

std::string RegionSection(int number) { return "Region" + std::to_string(number); }

std::string ServerIpExKey(int number) { return kServerIpEx.key + std::to_string(number); }

// For keys that carry a section; a region key would hand GetString a null one.
std::string Read(const os::CProfileSnapshot& ini, const CStringKey& key) {
    return ini.GetString(key.section, key.key, key.def, key.size);
}

int Read(const os::CProfileSnapshot& ini, const CIntKey& key) {
    return ini.GetInt(key.section, key.key, key.def);
}

std::string ReadRegion(const os::CProfileSnapshot& ini, int number, const CStringKey& key) {
    return ini.GetString(RegionSection(number).c_str(), key.key, key.def, key.size);
}

int ReadRegion(const os::CProfileSnapshot& ini, int number, const CIntKey& key) {
    return ini.GetInt(RegionSection(number).c_str(), key.key, key.def);
}

// Two numbers, both from 1: region 2 with n 3 reads ServerIP_EX3 in [Region2].
std::string ReadServerIpEx(const os::CProfileSnapshot& ini, int number, int n) {
    return ini.GetString(RegionSection(number).c_str(), ServerIpExKey(n).c_str(), kServerIpEx.def,
                         kServerIpEx.size);
}

std::string Read(const CStringKey& key, const std::string& path) {
    return Read(os::CProfileSnapshot(path), key);
}

int Read(const CIntKey& key, const std::string& path) {
    return Read(os::CProfileSnapshot(path), key);
}

bool Write(const CIntKey& key, int value, const std::string& path) {
    return os::WritePrivateProfileString(key.section, key.key, std::to_string(value).c_str(),
                                         path);
}

std::string ReadRegion(int number, const CStringKey& key, const std::string& path) {
    return ReadRegion(os::CProfileSnapshot(path), number, key);
}

int ReadRegion(int number, const CIntKey& key, const std::string& path) {
    return ReadRegion(os::CProfileSnapshot(path), number, key);
}

std::string ReadServerIpEx(int number, int n, const std::string& path) {
    return ReadServerIpEx(os::CProfileSnapshot(path), number, n);
}

}  // namespace cfg
