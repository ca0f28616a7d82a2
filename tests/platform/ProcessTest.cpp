#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/os/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;

namespace {

// Copies /bin/sleep under another name and runs it until the guard ends.
class CSleeper {
public:
    CSleeper(const CTempDir& dir, const std::string& name) {
        std::filesystem::copy_file("/bin/sleep", dir / name);
        EXPECT_TRUE(os::StartProcess(dir / name, {name, "30"}, dir.Path(), &m_pid));
    }
    ~CSleeper() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
};

TEST(ProcessTest, FindsTheGameClientByItsExactName) {
    CTempDir dir;
    EXPECT_EQ(os::FindProcess("Skyvault.exe"), 1);
    {
        CSleeper lower(dir, "skyvault.exe");
        EXPECT_EQ(os::FindProcess("Skyvault.exe"), 1);
        CSleeper game(dir, "Skyvault.exe");
        EXPECT_EQ(os::FindProcess("Skyvault.exe"), 0);
    }
    // Names longer than the kernel keeps are completed from the executable.
    CSleeper longName(dir, "SkyvaultServerTool.exe");
    EXPECT_EQ(os::FindProcess("SkyvaultServerTool.exe"), 0);
    EXPECT_EQ(os::FindProcess("SkyvaultServerToo"), 1);
}

// A runner given the game client, as Wine's start script and loader have it before the
// client's own process takes the client's name, is no game client: not even with the
// client as its argv[0], nor with a name longer than the kernel keeps.
TEST(ProcessTest, ARunnerGivenTheClientIsNoClient) {
    CTempDir dir;
    WriteText(dir / "wine-script", "#!/bin/sh\nsleep 30\n");
    ASSERT_EQ(chmod((dir / "wine-script").c_str(), 0755), 0);
    std::filesystem::copy_file("/bin/sleep", dir / "wine");
    std::filesystem::copy_file("/bin/sleep", dir / "wine-preloader-64bit");
    const struct {
        const char* program;
        std::vector<std::string> argv;
    } rows[] = {
        {"wine-script", {"wine", "Skyvault.exe", "127.0.0.1:7000"}},
        {"wine", {"Skyvault.exe", "30"}},
        {"wine-preloader-64bit", {"Skyvault.exe", "30"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.program);
        pid_t pid = 0;
        ASSERT_TRUE(os::StartProcess(dir / row.program, row.argv, dir.Path(), &pid));
        const std::string comm = std::string(row.program).substr(0, 15) + "\n";
        testing_support::WaitUntil(
            [&] { return ReadText("/proc/" + std::to_string(pid) + "/comm") == comm; },
            std::chrono::seconds(5), "the runner to start");
        EXPECT_EQ(os::FindProcess("Skyvault.exe"), 1);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// A client that has ended but that its parent has not collected yet still has its
// /proc entry and its name: it is no game that runs. The name in /proc/PID/stat stands
// in parentheses and may hold ") Z (" or ") S (" itself; the state comes after the
// last ")".
TEST(ProcessTest, EndedButUncollectedProcessIsNotRunning) {
    CTempDir dir;
    for (const std::string name : {"Skyvault.exe", "a) Z (b.exe", "a) S (b.exe"}) {
        SCOPED_TRACE(name);
        const std::string program = dir / name;
        std::filesystem::copy_file("/bin/sleep", program);
        pid_t running = 0, ended = 0;
        ASSERT_TRUE(os::StartProcess(program, {name, "30"}, dir.Path(), &running));
        ASSERT_TRUE(os::StartProcess(program, {name, "0"}, dir.Path(), &ended));
        // Waits for the end without collecting the child: it stays a zombie.
        siginfo_t info{};
        ASSERT_EQ(waitid(P_PID, ended, &info, WEXITED | WNOWAIT), 0);
        EXPECT_EQ(os::FindProcess(name), 0);  // the other one still runs

        kill(running, SIGKILL);
        ASSERT_EQ(waitid(P_PID, running, &info, WEXITED | WNOWAIT), 0);
        EXPECT_EQ(os::FindProcess(name), 1);  // two zombies: nothing runs

        EXPECT_EQ(waitpid(ended, nullptr, 0), ended);
        EXPECT_EQ(waitpid(running, nullptr, 0), running);
    }
}

TEST(ProcessTest, PassesOverOtherProcessesToTheCallback) {
    int others = 0;
    bool sawSelf = false;
    EXPECT_EQ(os::FindProcess("no such program", [&](const os::ProcessEntry& e) {
                  ++others;
                  sawSelf |= e.pid == getpid();
              }),
              1);
    EXPECT_GT(others, 0);
    EXPECT_TRUE(sawSelf);
}

// The started program gets exactly one argument and the working folder, in a group of
// its own, with no descriptor of ours.
TEST(ProcessTest, StartedProcessGetsOneArgumentInItsFolder) {
    CTempDir dir;
    std::filesystem::create_directory(dir / "game");
    int leaked = open("/dev/null", O_RDONLY);  // not close-on-exec on purpose
    ASSERT_GE(leaked, 0);
    const std::string client = dir / "game/Skyvault.exe";
    const std::string fd = "/proc/$$/fd/" + std::to_string(leaked);
    WriteText(client,
              "#!/bin/sh\n"
              "{ printf '%s\\n' \"$#\" \"$1\"; pwd; ps -o pgid= -p $$;"
              " if [ -e " + fd + " ]; then echo leaked; else echo clean; fi; } > record.txt\n");
    ASSERT_EQ(chmod(client.c_str(), 0755), 0);

    pid_t pid = 0;
    ASSERT_TRUE(os::StartProcess(client, {client, "game.example:7000"}, dir / "game", &pid));
    close(leaked);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    std::ifstream in(dir / "game/record.txt");
    std::string argc, arg, cwd, pgid, fds;
    std::getline(in, argc);
    std::getline(in, arg);
    std::getline(in, cwd);
    std::getline(in, pgid);
    std::getline(in, fds);
    EXPECT_EQ(argc, "1");
    EXPECT_EQ(arg, "game.example:7000");
    EXPECT_EQ(cwd + "/", dir / "game/");
    EXPECT_EQ(std::stoi(pgid), pid);
    EXPECT_EQ(fds, "clean");

    EXPECT_FALSE(os::StartProcess(dir / "game/missing.exe", {"missing.exe"}, dir.Path()));
}

// Variables set for the child replace inherited ones of the same name and are added
// when new; the rest is inherited, and the starting process's own stay as they were.
TEST(ProcessTest, StartedProcessGetsTheVariablesSetForIt) {
    CTempDir dir;
    setenv("ORVIX_TEST_KEPT", "kept", 1);
    setenv("ORVIX_TEST_SET", "inherited", 1);
    setenv("ORVIX_TEST_SET_NOT", "not this one", 1);  // shares the name's start only
    unsetenv("ORVIX_TEST_NEW");
    pid_t pid = 0;
    ASSERT_TRUE(os::StartProcess("/bin/sh",
                                 {"sh", "-c", "env | grep ^ORVIX_TEST_ | sort > env.txt"},
                                 dir.Path(), &pid, {"ORVIX_TEST_SET=child", "ORVIX_TEST_NEW=a=b"}));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(ReadText(dir / "env.txt"),
              "ORVIX_TEST_KEPT=kept\nORVIX_TEST_NEW=a=b\nORVIX_TEST_SET=child\n"
              "ORVIX_TEST_SET_NOT=not this one\n");
    EXPECT_STREQ(getenv("ORVIX_TEST_SET"), "inherited");
    EXPECT_EQ(getenv("ORVIX_TEST_NEW"), nullptr);
    for (const char* name : {"ORVIX_TEST_KEPT", "ORVIX_TEST_SET", "ORVIX_TEST_SET_NOT"})
        unsetenv(name);
}

}  // namespace
