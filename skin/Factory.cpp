// The library's one export: the brush, made only for a host of the same interface.
#include <new>
#include <type_traits>

#include "skin/SkinBrush.h"

extern "C" __attribute__((visibility("default"))) int CreateMyBrush(int hostVersion, ISkinHost* host,
                                                                     CMyBrush** brush) {
    if (brush) *brush = nullptr;
    if (hostVersion == kSkinInterfaceVersion && host && brush) *brush = new (std::nothrow) skin::CSkinBrush(host);
    return kSkinInterfaceVersion;
}

// The factory keeps the type the launcher looks it up as.
static_assert(std::is_same_v<decltype(&CreateMyBrush), SkinFactory>);
