#pragma once
// The process list and process start.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace os {

struct ProcessEntry {
    pid_t pid = 0;
    std::string name;  // the executable's file name, without its folder
};

// Every running process this user can see, in /proc order: one that has ended but has
// not been collected by its parent yet (a zombie) is left out. False when /proc cannot
// be read.
bool ListProcesses(std::vector<ProcessEntry>& entries);

// 0 when a running process whose executable name equals `name` (byte for byte, letter
// case included) exists, 1 when none does, -1 when no process list can be taken.
// `onOther` sees each entry passed over before a match.
int FindProcess(const std::string& name,
                const std::function<void(const ProcessEntry&)>& onOther = {});

// Starts `program` with exactly `argv` (argv[0] included) in `workDir`, in a new
// process group, with the environment inherited and no descriptor but 0, 1 and 2.
// Each "NAME=value" of `setEnv` is set in the child's environment only, in place of
// an inherited one of that name. No shell is involved and the child is not waited
// for. False when it could not start.
bool StartProcess(const std::string& program, const std::vector<std::string>& argv,
                  const std::string& workDir, pid_t* pid = nullptr,
                  const std::vector<std::string>& setEnv = {});

// Sees every process that StartProcess started (headless runners report launches
// with it). An empty observer removes it.
using ProcessStartObserver =
    std::function<void(pid_t pid, const std::string& program,
                       const std::vector<std::string>& argv, const std::string& workDir)>;
void SetProcessStartObserver(ProcessStartObserver observer);

}  // namespace os
