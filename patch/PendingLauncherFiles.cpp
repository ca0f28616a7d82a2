#include "patch/PendingLauncherFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "config/FixedNames.h"
#include "formats/MD5.h"
#include "patch/LauncherList.h"
#include "platform/os/FileSystem.h"
#include "platform/os/NoCase.h"
#include "platform/os/PermissionBits.h"
#include "platform/os/ScopedFd.h"
#include "platform/os/Trace.h"

namespace {

// Whether `fresh` is exactly the file that the launcher list names `listedName`. The
// listed digest may be in either letter case; without one the file is never trusted.
bool Verified(const CLauncherList& list, bool haveList, const std::string& listedName,
              const std::string& fresh) {
    std::string digest;
    if (!haveList || !list.Find(listedName, digest) || digest.empty()) return false;
    return os::EqualNoCase(GetFileMD5(fresh), digest);
}

bool Rename(const std::string& from, const std::string& to) {
    return std::rename(os::FsPath(from).c_str(), os::FsPath(to).c_str()) == 0;
}

// The new file's bytes reach the disk before the rename that gives it the installed
// name does: a power cut after the rename must not leave an empty launcher file.
void MakeDurable(const std::string& path) {
    os::CScopedFd fd(::open(os::FsPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen() || ::fsync(fd.Get()) != 0)
        os::OutputDebugString("Could not sync " + path + " before installing it\n");
}

// A second name for the installed file, so that a new one that will not load can give
// way to it again; the installed file keeps its own name throughout.
void KeepPrevious(const std::string& installed, const std::string& previous) {
    ::unlink(os::FsPath(previous).c_str());
    if (::link(os::FsPath(installed).c_str(), os::FsPath(previous).c_str()) != 0)
        os::OutputDebugString("No copy of the replaced " + installed + " kept\n");
}

}  // namespace

PendingInstallResult InstallPendingLauncherFiles(const std::string& moduleDir,
                                                 const std::string& fixDir) {
    PendingInstallResult result;
    const std::string newExe = moduleDir + cfg::kNewLauncherExe;
    const std::string newSkin = moduleDir + cfg::kNewSkinLibrary;
    const bool exePending = os::CanOpenForReading(newExe);
    const bool skinPending = os::CanOpenForReading(newSkin);
    if (!exePending && !skinPending) return result;

    CLauncherList list;
    const bool haveList = list.Load(fixDir + cfg::kLauncherListName);

    if (skinPending) {
        const std::string skin = moduleDir + cfg::kSkinLibrary;
        const bool verified = Verified(list, haveList, cfg::kSkinLibrary, newSkin);
        if (verified) os::SetReplacementMode(os::FsPath(newSkin), os::FsPath(skin));
        if (verified) MakeDurable(newSkin);
        if (verified) KeepPrevious(skin, moduleDir + cfg::kPreviousSkinLibrary);
        if (verified && Rename(newSkin, skin)) {
            result.skinReplaced = true;
        } else {
            os::OutputDebugString("Interface.dll_ does not verify: kept the installed one\n");
            os::DeleteFile(newSkin);
        }
    }

    if (exePending) {
        const std::string exe = moduleDir + cfg::kLauncherExe;
        const std::string moved = moduleDir + cfg::kMovedLauncherExe;
        if (!Verified(list, haveList, cfg::kLauncherExe, newExe)) {
            os::OutputDebugString("Orvix.exe_ does not verify: kept the installed one\n");
            os::DeleteFile(newExe);
            return result;
        }
        // The launcher is started again from its new file: it must stay startable.
        ::chmod(os::FsPath(newExe).c_str(), os::ProgramReplacementMode(os::FsPath(exe)));
        MakeDurable(newExe);
        os::DeleteFile(moved);
        // The running launcher gets its second name as a link, and the new file takes
        // the installed name in one rename: "Orvix.exe" is there at every moment, however
        // the start is cut short. (Where links are refused, no second name is kept.)
        const bool keptAside = ::link(os::FsPath(exe).c_str(), os::FsPath(moved).c_str()) == 0;
        if (Rename(newExe, exe)) {
            result.launcherReplaced = true;
        } else if (keptAside) {
            os::DeleteFile(moved);  // the installed launcher stays, under its one name
        }
    }
    return result;
}

bool ReExecuteLauncher(const std::string& moduleDir, char* const argv[]) {
    const std::string exe = os::FsPath(moduleDir + cfg::kLauncherExe);
    ::execv(exe.c_str(), argv);
    return false;
}
