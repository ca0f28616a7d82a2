#pragma once
// Runs a program with arguments (no shell) and collects its exit code, stdout and
// stderr. stdin is /dev/null; stdout and stderr are files, so neither is a terminal.

#include <string>
#include <vector>

namespace testing_support {

struct CRunResult {
    int m_nCode = -1;  // the exit code; -1 when the process did not exit normally
    std::string m_strOut;
    std::string m_strErr;
};

// `argv[0]` is the program's path. `envChanges` edits the inherited environment:
// "NAME=value" sets a variable, a bare "NAME" removes it.
CRunResult RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& envChanges = {});

}  // namespace testing_support
