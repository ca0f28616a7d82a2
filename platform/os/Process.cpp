#include "platform/os/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>

#include "platform/os/FileSystem.h"
#include "platform/os/InitOrder.h"
#include "platform/os/ScopedFd.h"

extern char** environ;

namespace os {
namespace {

constexpr size_t kCommLength = 15;  // the kernel keeps at most 15 bytes of a name

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kernel's short name, completed from the executable's path when it was cut.
std::string ExecutableName(const std::string& procDir) {
    std::string comm;
    {
        std::ifstream in(procDir + "/comm");
        if (!std::getline(in, comm)) return {};
    }
    if (comm.size() < kCommLength) return comm;
    char target[4096];
    ssize_t n = readlink((procDir + "/exe").c_str(), target, sizeof target - 1);
    std::string full;
    if (n > 0) {
        full = BaseName(std::string(target, static_cast<size_t>(n)));
        const std::string deleted = " (deleted)";
        if (full.size() > deleted.size() &&
            full.compare(full.size() - deleted.size(), deleted.size(), deleted) == 0)
            full.resize(full.size() - deleted.size());
    }
    if (full.compare(0, comm.size(), comm) != 0) {
        // An interpreted program: its script's name is in argv[0]. So is a Windows
        // program's under Wine, whose loader is the executable; Wine may give it as a
        // Windows path, C:\games\Skyvault.exe.
        std::ifstream in(procDir + "/cmdline", std::ios::binary);
        std::string argv0;
        std::getline(in, argv0, '\0');
        full = BaseName(argv0);
        if (const size_t backslash = full.rfind('\\'); backslash != std::string::npos)
            full.erase(0, backslash + 1);
    }
    return full.compare(0, comm.size(), comm) == 0 ? full : comm;
}

// The state letter of /proc/PID/stat ('R', 'S', 'Z', ...), 0 when it cannot be read.
// The name before it stands in parentheses and may itself hold blanks and ")": the
// state is the field after the last ")". The name is at most 15 bytes, so the start
// of the line holds it; the fields after the state are numbers.
char ProcessState(const std::string& procDir) {
    CScopedFd fd(::open((procDir + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) return 0;
    char buf[256];
    ssize_t n;
    do n = ::read(fd.Get(), buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    const std::string_view stat(buf, static_cast<size_t>(n));
    const size_t close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size() || stat[close + 1] != ' ')
        return 0;
    return stat[close + 2];
}

// A process that has ended but whose parent has not collected it yet (a zombie), or
// one being removed, still has its /proc entry and its name: it runs no more.
bool HasEnded(char state) {
    return state == 0 || state == 'Z' || state == 'X' || state == 'x';
}

std::mutex g_observerMutex;
ORVIX_INIT_PLATFORM ProcessStartObserver g_observer;

bool IsNumber(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

}  // namespace

bool ListProcesses(std::vector<ProcessEntry>& entries) {
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    entries.clear();
    while (dirent* e = readdir(proc)) {
        if (!IsNumber(e->d_name)) continue;
        const std::string procDir = std::string("/proc/") + e->d_name;
        if (HasEnded(ProcessState(procDir))) continue;
        std::string name = ExecutableName(procDir);
        if (name.empty()) continue;  // ended while we looked
        entries.push_back({static_cast<pid_t>(std::atol(e->d_name)), std::move(name)});
    }
    closedir(proc);
    return true;
}

int FindProcess(const std::string& name, const std::function<void(const ProcessEntry&)>& onOther) {
    std::vector<ProcessEntry> entries;
    if (!ListProcesses(entries)) return -1;
    for (const ProcessEntry& entry : entries) {
        if (entry.name == name) return 0;
        if (onOther) onOther(entry);
    }
    return 1;
}

bool StartProcess(const std::string& program, const std::vector<std::string>& argv,
                  const std::string& workDir, pid_t* pid, const std::vector<std::string>& setEnv) {
    std::string path = FsPath(program);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    std::string dir = workDir.empty() ? std::string() : FsPath(workDir);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    // The child's environment is built here: the launcher has threads, so its own is
    // never changed.
    std::vector<char*> env;
    if (!setEnv.empty()) {
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            bool replaced = false;
            for (const std::string& set : setEnv) {
                const size_t equals = set.find('=');
                if (equals == std::string::npos) continue;
                replaced |=
                    entry.substr(0, equals + 1) == std::string_view(set).substr(0, equals + 1);
            }
            if (!replaced) env.push_back(*e);
        }
        for (const std::string& set : setEnv)
            if (set.find('=') != std::string::npos) env.push_back(const_cast<char*>(set.c_str()));
        env.push_back(nullptr);
    }

    pid_t child = 0;
    int rc = posix_spawn(&child, path.c_str(), &actions, &attr, args.data(),
                         setEnv.empty() ? environ : env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    if (pid) *pid = child;
    ProcessStartObserver observer;
    {
        std::lock_guard lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer) observer(child, program, argv, workDir);
    return true;
}

void SetProcessStartObserver(ProcessStartObserver observer) {
    std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
}

}  // namespace os
