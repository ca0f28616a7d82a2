#pragma once
// A server process that a test starts and stops: spawned without a shell, its
// standard output readable line by line, its error output kept for the failure
// message, terminated (and, if it lingers, killed) when the object goes away. Plus the
// loopback port helpers the servers need.

#include <sys/resource.h>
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
    // True once something accepts connections on host:port; false at the time limit,
    // or at once when the process has ended (it will never listen then).
    bool WaitForPort(int port, int timeoutMs, const std::string& host = "127.0.0.1");
    // How the process ended, for messages: "exited with status 255", "was killed by
    // signal 9", or "is still running".
    std::string Outcome() const;
    // What the process wrote to its error log since this Start.
    std::string ErrorOutput() const;
    void Stop();
    // Kills the process at once (no chance to clean up), as a crash or power cut would.
    void Kill();
    // Sends `signal` to the running process (SIGSTOP, SIGCONT); false when it has ended.
    bool Signal(int signal);
    pid_t Pid() const { return m_pid; }
    // Waits up to `timeoutMs` for the process to end by itself: its exit code, or -1
    // (killed by a signal, or still running at the time limit).
    int Wait(int timeoutMs);
    // The largest resident memory the ended process (and any children it waited for)
    // had, in KiB; 0 while it runs.
    long PeakRssKiB() const { return m_pid > 0 ? 0 : m_usage.ru_maxrss; }

private:
    // Reaps the process if it has ended; true if it has.
    bool Reap(bool block);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = -1;  // wait status once reaped
    rusage m_usage{};   // its resource use once reaped
    std::string m_buffer;
    std::string m_errorLog;
    long m_errorLogStart = 0;  // the log's size at Start: earlier output is not ours
};

// A loopback port that was free a moment ago.
int FreeLoopbackPort();

}  // namespace testing_support
