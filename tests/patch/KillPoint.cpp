// Kill points for the kill tests, linked into test builds of programs (never into the
// launcher or the tools themselves). A few C library calls that change the file system
// are wrapped here; with
//
//   ORVIX_KILL_AT=CALL:MATCH:N
//
// in the environment the program kills itself with SIGKILL, as a crash or the task
// manager would, just before the Nth call of CALL ("rename", "link", "unlink", "chmod",
// "fsync", "syncfs", or "any" of them) whose first path contains MATCH (empty: every
// call). "place" counts the moments a finished file takes its name: a rename from a
// hidden ".part" name, or a link of an unnamed file straight to its name. Moments that an outside kill would hit only by luck, between two renames
// microseconds apart, are reached this way exactly. The variable is read once and
// removed, so that a program started or re-executed from this one runs undisturbed.
// ORVIX_KILL_COUNT=1 instead prints every call to the error output as it is made
// ("kill-point call N: rename PATH"), so that a test can learn how many there are.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Spec {
    std::string call, match;
    long at = 0;  // 0: never
    bool count = false;
};

Spec ReadSpec() {
    Spec spec;
    if (const char* text = std::getenv("ORVIX_KILL_AT")) {
        const std::string s = text;
        const size_t a = s.find(':'), b = s.find(':', a == std::string::npos ? a : a + 1);
        if (a != std::string::npos && b != std::string::npos) {
            spec.call = s.substr(0, a);
            spec.match = s.substr(a + 1, b - a - 1);
            spec.at = std::atol(s.c_str() + b + 1);
        }
        ::unsetenv("ORVIX_KILL_AT");
    }
    if (const char* count = std::getenv("ORVIX_KILL_COUNT")) {
        spec.count = std::strcmp(count, "1") == 0;
        ::unsetenv("ORVIX_KILL_COUNT");
    }
    return spec;
}

const Spec& TheSpec() {
    static const Spec spec = ReadSpec();
    return spec;
}

std::atomic<long> g_matched{0};

// Read at program load, before a re-execution could pass the variable on.
const bool g_specRead = (TheSpec(), true);

// Called before each wrapped call: counts it when it matches, and ends the program at
// the chosen one.
void Before(const char* call, const char* path, bool places = false) {
    const Spec& spec = TheSpec();
    if (spec.at == 0 && !spec.count) return;
    if (!spec.call.empty() && spec.call != "any" && spec.call != call &&
        !(spec.call == "place" && places))
        return;
    if (!spec.match.empty() && (!path || !std::strstr(path, spec.match.c_str()))) return;
    const long n = ++g_matched;
    if (spec.count) std::fprintf(stderr, "kill-point call %ld: %s %s\n", n, call, path ? path : "");
    if (n == spec.at) ::kill(::getpid(), SIGKILL);
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The path that an open descriptor names, for matching.
std::string FdPath(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// Whether a descriptor's path is looked up: to match it, or to print it.
bool WantsPath() {
    const Spec& spec = TheSpec();
    return !spec.match.empty() || spec.count;
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
    static auto next = Next<int (*)(const char*, const char*)>("rename");
    Before("rename", from, from && std::strstr(from, ".part"));
    return next(from, to);
}

int link(const char* from, const char* to) {
    static auto next = Next<int (*)(const char*, const char*)>("link");
    Before("link", to);
    return next(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    Before("link", to,
           from && std::strncmp(from, "/proc/self/fd/", 14) == 0 && to && !std::strstr(to, ".part"));
    return next(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
    static auto next = Next<int (*)(const char*)>("unlink");
    Before("unlink", path);
    return next(path);
}

int chmod(const char* path, mode_t mode) {
    static auto next = Next<int (*)(const char*, mode_t)>("chmod");
    Before("chmod", path);
    return next(path, mode);
}

int fsync(int fd) {
    static auto next = Next<int (*)(int)>("fsync");
    Before("fsync", WantsPath() ? FdPath(fd).c_str() : "");
    return next(fd);
}

int syncfs(int fd) {
    static auto next = Next<int (*)(int)>("syncfs");
    Before("syncfs", WantsPath() ? FdPath(fd).c_str() : "");
    return next(fd);
}

}  // extern "C"
