#pragma once
// A server process that a test starts and stops: spawned without a shell, its
// standard output readable line by line, terminated (and, if it lingers, killed) when
// the object goes away. Plus the loopback port helpers the servers need.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

class CPeerProcess {
public:
    CPeerProcess() = default;
    ~CPeerProcess();
    CPeerProcess(const CPeerProcess&) = delete;
    CPeerProcess& operator=(const CPeerProcess&) = delete;

    // Starts argv[0] with the arguments; its stderr goes to `errorLog` when given.
    bool Start(const std::vector<std::string>& argv, const std::string& errorLog = "");
    // One line of the process's output, without its line feed; false at the time limit.
    bool ReadLine(std::string& line, int timeoutMs);
    bool IsRunning();
    void Stop();
    // Kills the process at once (no chance to clean up), as a crash or power cut would.
    void Kill();
    // Waits up to `timeoutMs` for the process to end by itself: its exit code, or -1
    // (killed by a signal, or still running at the time limit).
    int Wait(int timeoutMs);

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
};

// A loopback port that was free a moment ago.
int FreeLoopbackPort();
// True once something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, int timeoutMs);

}  // namespace testing_support
