/*
 * Spawns a program, waits for its end and then reads back what it wrote. Its output goes to files
 * in a temporary folder, so it cannot block on a full pipe while the parent only waits.
 */
#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/TempDir.h"

extern char** environ;

namespace testing_support {
namespace {

// Without a '=' find returns npos and substr the whole entry, so "NAME" and "NAME=value" give the
// same name.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Inherited entries named in the changes are dropped before the new ones are added, so an old
// value does not stand beside its replacement. With "HOME=/t" and "LANG", both old entries go and
// only HOME comes back.
std::vector<std::string> EditedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool changed = false;
        for (const std::string& c : changes) changed = changed || NameOf(c) == NameOf(*e);
        if (!changed) env.emplace_back(*e);
    }
    for (const std::string& c : changes)
        if (c.find('=') != std::string::npos) env.push_back(c);
    return env;
}

// The pointers lead into the strings' own buffers, so the vector must stay alive and unchanged
// while they are used. The null ends the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

CRunResult RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& envChanges) {
    CTempDir io;
    std::string outPath = io / "stdout", errPath = io / "stderr";
    std::vector<std::string> args = argv, env = EditedEnvironment(envChanges);
    std::vector<char*> cargv = Pointers(args), cenv = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    CRunResult result;
    pid_t pid = -1;
    int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn returns code -1 and empty texts.
    if (rc != 0) return result;
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // A process ended by a signal keeps -1, but its output is still collected.
    if (waited == pid && WIFEXITED(status)) result.m_nCode = WEXITSTATUS(status);
    result.m_strOut = ReadText(outPath);
    result.m_strErr = ReadText(errPath);
    return result;
}

}  // namespace testing_support
