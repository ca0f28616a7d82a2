#include "tools/starter/Starter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/os/ModulePath.h"
#include "platform/os/ScopedFd.h"
#include "tools/starter/GameFolder.h"
#include "tools/starter/MissingFileCopy.h"

namespace starter {

int StartLauncher(const CStartPlan& plan, std::string& error) {
    const auto exitCode = [](FolderCheck check) { return check == FolderCheck::Unsafe ? 2 : 1; };
    os::CScopedFd folder;
    const FolderCheck opened =
        OpenGameFolder(plan.m_strGameFolder, plan.m_strHome.c_str(), folder, error);
    if (opened != FolderCheck::Safe) return exitCode(opened);
    // From here on the folder is used through the descriptor that was checked, never by
    // its path again.
    for (const char* name : kCarriedFiles) {
        const std::string source = plan.m_strInstalledFolder + name;
        if (CopyWhenMissing(source, folder.Get(), plan.m_strGameFolder, name, error) ==
            CopyResult::Failed)
            return 1;
    }
    for (const char* name : kCarriedFiles) {
        const FolderCheck file = CheckGameFile(folder.Get(), plan.m_strGameFolder, name, error);
        if (file != FolderCheck::Safe) return exitCode(file);
    }
    // The launcher works in its own folder; so is it started from a desktop shell.
    if (fchdir(folder.Get()) != 0) {
        error = "cannot enter the game folder \"" + plan.m_strGameFolder +
                "\": " + std::strerror(errno);
        return 1;
    }
    std::string program = plan.m_strGameFolder + kLauncherName;
    std::vector<std::string> args{program};
    args.insert(args.end(), plan.m_args.begin(), plan.m_args.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Relative to the checked folder: only the checked file can be what runs.
    execv((std::string("./") + kLauncherName).c_str(), argv.data());
    error = "cannot start \"" + program + "\": " + std::strerror(errno);
    return 1;
}

int RunStarter(int argc, char** argv) {
    CStartPlan plan;
    std::string error;
    if (!ResolveGameFolder(std::getenv("ORVIX_GAME_DIR"), std::getenv("HOME"), plan.m_strGameFolder,
                           error)) {
        std::fprintf(stderr, "orvix: %s\n", error.c_str());
        return 2;
    }
    // The package keeps the files in a folder beside the starter's own, so an install
    // under any prefix (or a DESTDIR tree) finds its own copies.
    plan.m_strInstalledFolder =
        (std::filesystem::path(os::GetModuleFolder()) / ORVIX_INSTALLED_FILES)
            .lexically_normal()
            .string();
    if (plan.m_strInstalledFolder.back() != '/') plan.m_strInstalledFolder += '/';
    if (const char* home = std::getenv("HOME")) plan.m_strHome = home;
    for (int i = 1; i < argc; ++i) plan.m_args.emplace_back(argv[i]);
    const int code = StartLauncher(plan, error);
    std::fprintf(stderr, "orvix: %s\n", error.c_str());
    return code;
}

}  // namespace starter
