#include "config/ConfigKeys.h"

#include <string>

#include "platform/os/Profile.h"

namespace cfg {

std::string RegionSection(int number) { return "Region" + std::to_string(number); }

std::string ServerIpExKey(int number) { return kServerIpEx.key + std::to_string(number); }

std::string Read(const CStringKey& key, const std::string& path) {
    return os::GetPrivateProfileString(key.section, key.key, key.def, key.size, path);
}

int Read(const CIntKey& key, const std::string& path) {
    return os::GetPrivateProfileInt(key.section, key.key, key.def, path);
}

bool Write(const CIntKey& key, int value, const std::string& path) {
    return os::WritePrivateProfileString(key.section, key.key, std::to_string(value).c_str(),
                                         path);
}

std::string ReadRegion(int number, const CStringKey& key, const std::string& path) {
    return os::GetPrivateProfileString(RegionSection(number).c_str(), key.key, key.def, key.size,
                                       path);
}

int ReadRegion(int number, const CIntKey& key, const std::string& path) {
    return os::GetPrivateProfileInt(RegionSection(number).c_str(), key.key, key.def, path);
}

std::string ReadServerIpEx(int number, int n, const std::string& path) {
    return os::GetPrivateProfileString(RegionSection(number).c_str(), ServerIpExKey(n).c_str(),
                                       kServerIpEx.def, kServerIpEx.size, path);
}

}  // namespace cfg
