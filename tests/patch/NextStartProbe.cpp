// orvix-next-start-probe: the launcher's start up to its windows, for the kill tests. A
// copy of it is the game folder's "Orvix.exe": it installs the pending launcher files
// as the launcher does at every start, starts the new launcher when it was replaced,
// and then, as the launcher would, loads "Interface.dll". It prints the version line
// that ends each of the two files ("launcher: ...", "skin: ...") and exits 0; it exits
// non-zero when either cannot be loaded.
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "config/FixedNames.h"
#include "patch/PendingLauncherFiles.h"
#include "platform/os/ModulePath.h"

namespace {

// The last line of a file: the tests end each version of a launcher file with one.
std::string LastLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    const size_t start = bytes.rfind('\n');
    return start == std::string::npos ? bytes : bytes.substr(start + 1);
}

}  // namespace

int main(int, char** argv) {
    const std::string moduleDir = os::GetModuleFolder();
    const PendingInstallResult pending =
        InstallPendingLauncherFiles(moduleDir, moduleDir + cfg::kFixFolder + "/");
    if (pending.launcherReplaced) {
        ReExecuteLauncher(moduleDir, argv);
        std::printf("the new launcher did not start\n");
        return 3;
    }
    std::printf("launcher: %s\n", LastLine("/proc/self/exe").c_str());
    const std::string skin = moduleDir + cfg::kSkinLibrary;
    void* library = ::dlopen(skin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library || !::dlsym(library, "OrvixProbeSkin")) {
        std::printf("skin does not load: %s\n", library ? "no entry" : ::dlerror());
        return 4;
    }
    std::printf("skin: %s\n", LastLine(skin).c_str());
    return 0;
}
