/*
 * Answers with the override while one is set, and otherwise asks the kernel anew on each call.
 */
#include "platform/os/ModulePath.h"

#include <mutex>
#include <unistd.h>

#include "platform/os/InitOrder.h"

namespace os {
namespace {

std::mutex g_mutex;
ORVIX_INIT_PLATFORM std::string g_override;

}  // namespace

std::string GetModuleFolder() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_override.empty()) return g_override;
    }
    std::string path(4096, '\0');
    // readlink writes no terminator and only returns the length, so the string is cut to it;
    // "/opt/game/run" then gives "/opt/game/".
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return "./";
    path.resize(static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void SetModuleFolderForTest(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_override = folder;
    if (!g_override.empty() && g_override.back() != '/') g_override += '/';
}

}  // namespace os
