#pragma once
// Runs the built orvix-pack binary with arguments (no shell) and collects its exit
// code, stdout and stderr. stdin is /dev/null; stdout and stderr are files, so
// stderr is never a terminal.

#include <string>
#include <vector>

namespace tools_test {

struct CRunResult {
    int m_nCode = -1;  // the exit code; -1 when the process did not exit normally
    std::string m_strOut;
    std::string m_strErr;
};

CRunResult RunPack(const std::vector<std::string>& args);

}  // namespace tools_test
